/*
 * Turns job records into printed pages, for the two File menu commands and for a request that runs
 * without the window. Either way a SheetSource is gathered first, from a unit's image or a
 * document, and PaintJobSheets then draws one page per job on a paged device. The PDF path paints
 * into memory and replaces the target file only after every page succeeded. For each page a
 * temporary PanelModel is loaded with the job, and both the scaled panel and the value table are
 * drawn from it. The menu commands share SheetsToOutput, which settles jobs and destination before
 * it reads a whole unit.
 */
#include "ui/app/job_sheet.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/link/discovery.h"
#include "core/model/cp1252.h"
#include "core/model/panel_model.h"
#include "core/model/texts.h"
#include "core/panel/colours.h"
#include "core/panel/job_diff.h"
#include "core/panel/layout.h"
#include "core/panel/text_panel.h"
#include "core/session/cause_texts.h"
#include "core/session/port_source.h"
#include "core/session/unit_session.h"
#include "ui/app/asker.h"
#include "ui/app/comparison_window.h"
#include "ui/app/connection_dialog.h"
#include "ui/app/demo_unit.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/status_line.h"
#include "ui/app/wait_state.h"
#include "ui/app/workbench.h"
#include "ui/panel/panel_canvas.h"
#include "ui/panel/panel_style.h"

namespace z9::qt {

namespace {

// The page is laid out in points (1/72 inch) whatever the device's resolution.
constexpr qreal PointsPerInch = 72.0;
constexpr int HeaderSize = 10;  // pixel sizes in points, see PageFont
constexpr int TitleSize = 14;
constexpr int LargestTableSize = 9;
constexpr int SmallestTableSize = 5;
// Decides whether a font size fits; at the smallest size the table takes as many columns as its
// lines need.
constexpr int MaxTableColumns = 3;
constexpr qreal Gap = 8.0;
constexpr qreal PanelShare = 0.5;  // the panel takes at most this part of the page's height

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Sized in pixels, which the point-scaled painter turns into points.
QFont PageFont(int size, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

// One line of the value table.
struct SheetLine {
    QString label;
    QString phase;
    QString value;
    QString unit;
};

// Every shown value of the model's panel, named as the panel names it and formatted as the
// panel shows it.
std::vector<SheetLine> ShownValues(const PanelModel& model) {
    std::vector<SheetLine> lines;
    const std::vector<RowName> names = RowNames(model);
    for (int row = 0; row < model.RowCount(); ++row) {
        // Names are looked up by row number, so RowNames has to give one entry per model row, in
        // the same order.
        const RowName& name = names[static_cast<std::size_t>(row)];
        // Rows without a label or hidden for this job are left out, and so are rows whose cell
        // shows no text, so the table has no blank lines.
        if (name.label.empty() || !model.IsVisible(row)) {
            continue;
        }
        const std::string value = PanelCellText(model, model.Rows()[static_cast<std::size_t>(row)]);
        if (value.empty()) {
            continue;
        }
        lines.push_back(
            {FromUtf8(name.label), FromUtf8(name.phase), FromUtf8(value), FromUtf8(name.unit)});
    }
    return lines;
}

// Draws the model's panel with its top left at `at`, scaled by `scale`.
void PaintPanel(QPainter& painter, const PanelModel& model, const PanelGeometry& geometry,
                QPointF at, qreal scale) {
    // The save and restore pair keeps the panel's offset and scale from reaching the table and
    // footer, which use page coordinates.
    painter.save();
    painter.translate(at);
    painter.scale(scale, scale);
    // Paper is light whatever the desktop's colours: the style's standard palette.
    const QPalette palette = QApplication::style()->standardPalette();
    // The background goes first because the group frames and rows are painted over it.
    painter.fillRect(QRect(0, 0, geometry.size.width, geometry.size.height),
                     PanelColour(colour::PanelBack, palette));
    DrawGroupFrames(painter, geometry, palette);
    for (int row = 0; row < model.RowCount(); ++row) {
        DrawPanelRow(painter, model, geometry, row, palette);
    }
    painter.restore();
}

// The widths of the table's four fields for `lines` (headings included) in the painter's font.
std::array<qreal, 4> FieldWidths(const QFontMetricsF& metrics, const std::vector<SheetLine>& lines,
                                 const SheetLine& heading) {
    // Starts at zero and only grows, so with no lines at all the widths are those of the headings.
    std::array<qreal, 4> widths{};
    const auto widen = [&](const SheetLine& line) {
        const std::array<const QString*, 4> fields{&line.label, &line.phase, &line.value,
                                                   &line.unit};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            widths[i] = std::max(widths[i], metrics.horizontalAdvance(*fields[i]));
        }
    };
    widen(heading);
    for (const SheetLine& line : lines) {
        widen(line);
    }
    return widths;
}

// The table in as many side-by-side columns as it needs, at the largest size that fits `area`.
void PaintTable(QPainter& painter, const std::vector<SheetLine>& lines, const QRectF& area) {
    const SheetLine heading{Text(TextColumnParameter), Text(TextColumnPhase), Text(TextColumnValue),
                            Text(TextColumnUnit)};
    // Tries 9, 8, 7, 6 and then 5 points, measuring everything anew each time because row count
    // and column width both depend on the font.
    for (int size = LargestTableSize; size >= SmallestTableSize; --size) {
        const QFont font = PageFont(size);
        const QFontMetricsF metrics(font, painter.device());
        const qreal lineHeight = metrics.height() * 1.15;
        const std::array<qreal, 4> widths = FieldWidths(metrics, lines, heading);
        const qreal fieldGap = metrics.horizontalAdvance(QLatin1Char('M'));
        // Three gaps separate the four fields. With fields totalling 150 and a gap of 8, a column
        // takes 150 + 24, plus 16 to the next column, which makes 190.
        qreal columnWidth = 3 * fieldGap;
        for (const qreal w : widths) {
            columnWidth += w;
        }
        columnWidth += 2 * fieldGap;  // between table columns
        // One row is kept for the heading. An area 400 high with lines of 12 holds 33 rows, so 32
        // values. The lower bound of 1 keeps the division below from dividing by zero when little
        // height is left.
        const int perColumn = std::max(1, static_cast<int>(area.height() / lineHeight) - 1);
        // Division rounded up: 70 lines at 32 per column give (70 + 31) / 32 = 3 columns.
        const int columns =
            static_cast<int>((lines.size() + static_cast<std::size_t>(perColumn) - 1) /
                             static_cast<std::size_t>(perColumn));
        // Each column's width includes the space after it, which the last column does not need, so
        // that much is allowed beyond the area. At a width of 190 and a gap of 8, three columns
        // need 570 and an area of 510 allows 526, so the next smaller size is tried.
        const bool fits =
            columns <= MaxTableColumns && columns * columnWidth <= area.width() + 2 * fieldGap;
        // The smallest size is accepted whether it fits or not, so the loop always ends by drawing
        // the table.
        if (!fits && size > SmallestTableSize) {
            continue;
        }
        const auto drawLine = [&](const SheetLine& line, qreal x, qreal y) {
            const std::array<const QString*, 4> fields{&line.label, &line.phase, &line.value,
                                                       &line.unit};
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // drawText takes the baseline, so the ascent is added to make y the top of the
                // line.
                painter.drawText(QPointF(x, y + metrics.ascent()), *fields[i]);
                x += widths[i] + fieldGap;
            }
        };
        painter.setPen(Qt::black);
        // With no lines the count is 0, and the lower bound of 1 still prints the headings.
        for (int c = 0; c < std::max(columns, 1); ++c) {
            const qreal x = area.left() + c * columnWidth;
            QFont bold = font;
            bold.setBold(true);
            painter.setFont(bold);
            drawLine(heading, x, area.top());
            painter.setFont(font);
            for (int k = 0; k < perColumn; ++k) {
                const std::size_t index = static_cast<std::size_t>(c * perColumn + k);
                if (index >= lines.size()) {
                    break;
                }
                // Row 0 of the area holds the heading, hence k + 1.
                drawLine(lines[index], x, area.top() + (k + 1) * lineHeight);
            }
        }
        return;
    }
}

// Draws one job's page from the top down, with y as the running position that each block moves on
// by its own height. The footer is the exception: it hangs from the page's bottom edge, and the
// table gets what lies between. All measures are in points, so the caller must have scaled the
// painter already.
void PaintPage(QPainter& painter, const QRectF& page, const SheetSource& source,
               const SheetJob& job, bool metricDisplay, const QString& when, int pageNumber,
               int pageCount) {
    painter.setPen(Qt::black);
    qreal y = page.top();
    // Header: program and date, origin, job.
    const QFont header = PageFont(HeaderSize);
    painter.setFont(header);
    const qreal headerLine = QFontMetricsF(header, painter.device()).height();
    const QRectF firstLine(page.left(), y, page.width(), headerLine);
    painter.drawText(firstLine, Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Z9Tool ") + FromUtf8(ProgramVersion()));
    painter.drawText(firstLine, Qt::AlignRight | Qt::AlignTop, when);
    y += headerLine;
    painter.drawText(QRectF(page.left(), y, page.width(), headerLine), Qt::AlignLeft | Qt::AlignTop,
                     FromUtf8(source.origin));
    y += headerLine;
    const QFont title = PageFont(TitleSize, true);
    painter.setFont(title);
    const qreal titleLine = QFontMetricsF(title, painter.device()).height();
    // The record stores the name in code page 1252. It is converted to UTF-8, and control
    // characters are escaped so they cannot disturb the title line.
    const QString name = FromUtf8(EscapeControls(Cp1252ToUtf8(JobName(job.record))));
    painter.drawText(
        QRectF(page.left(), y, page.width(), titleLine), Qt::AlignLeft | Qt::AlignTop,
        QString::asprintf(LoadText(TextSheetJob).c_str(), job.number, name.toUtf8().constData()));
    y += titleLine + Gap / 2;
    painter.fillRect(QRectF(page.left(), y, page.width(), 0.5), Qt::black);
    y += Gap;

    // Footer first, so the table knows where to stop.
    const QFont footer = PageFont(HeaderSize);
    const qreal footerLine = QFontMetricsF(footer, painter.device()).height();
    painter.setFont(footer);
    painter.drawText(QRectF(page.left(), page.bottom() - footerLine, page.width(), footerLine),
                     Qt::AlignHCenter | Qt::AlignBottom,
                     QString::asprintf(LoadText(TextSheetPage).c_str(), pageNumber, pageCount));

    // The panel, as the screen lays it out, scaled to the page.
    PanelModel model;
    model.SetMetricDisplay(metricDisplay);
    // LoadRecord wants a pointer to a changeable record, while the job is const here. The copy
    // lets the model work without touching the source.
    JobRecord record = job.record;
    model.LoadRecord(&record);
    // Visibility is worked out from the loaded record, so this follows LoadRecord and comes before
    // the layout and before ShownValues, which asks for it row by row.
    model.ResetRowStates();
    model.UpdateRowStates();
    // A record without a valid process has no panel to lay out. Its page still gets header, footer
    // and table headings, so the page count stays equal to the job count.
    if (IsValidProcess(model.ProcessCode()) && !model.Rows().empty()) {
        QtTextMeasurer measurer;
        const PanelGeometry geometry = LayoutPanel(measurer, model.Rows(), model.Record(),
                                                   model.ProcessCode(), model.MetricDisplay());
        if (geometry.size.width > 0 && geometry.size.height > 0) {
            // The tightest limit wins and 1.0 prevents enlarging. On a page of 510 by 757 points,
            // a panel of 800 by 600 has the limits 0.64 for width and 0.63 for half the height, so
            // it is drawn at 0.63.
            const qreal scale = std::min({1.0, page.width() / geometry.size.width,
                                          page.height() * PanelShare / geometry.size.height});
            const qreal width = geometry.size.width * scale;
            PaintPanel(painter, model, geometry,
                       QPointF(page.left() + (page.width() - width) / 2, y), scale);
            y += geometry.size.height * scale + Gap;
        }
    }
    // The table starts below the panel, or directly below the header rule when there was none, and
    // ends one gap above the footer.
    PaintTable(painter, ShownValues(model),
               QRectF(page.left(), y, page.width(), page.bottom() - footerLine - Gap - y));
}

}  // namespace

// Job numbers count from 1 while the image counts from 0, so job 3 is read at index 2. A number
// outside the range matches nothing and leaves the jobs empty.
SheetSource SheetOfUnit(const EepromImage& image, const DeviceIdentity& identity,
                        std::optional<int> job) {
    SheetSource source;
    source.origin = "Z9 S/N " + SerialNumberText(identity.serial) + ", firmware " +
                    FirmwareVersionText(identity.firmware);
    for (int number = 1; number <= JobCount; ++number) {
        if (!job || *job == number) {
            source.jobs.push_back({number, JobOfImage(image, number - 1)});
        }
    }
    return source;
}

SheetSource SheetOfDocument(const DocumentFile& document, const std::string& fileName,
                            std::optional<int> job) {
    SheetSource source;
    source.origin = fileName;
    // The kind of document sets the range, so asking a single-job file for job 5 gives an empty
    // list, which RunSheetRequest reports.
    const int count = DocumentJobCount(document.kind);
    for (int number = 1; number <= count; ++number) {
        if (!job || *job == number) {
            source.jobs.push_back({number, JobOfImage(document.image, number - 1)});
        }
    }
    return source;
}

QPageLayout SheetPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

bool PaintJobSheets(QPagedPaintDevice& device, const SheetSource& source, bool metricDisplay,
                    const QDateTime& when) {
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    // Maps points to device pixels. At 600 dpi the factor is 8.33, and a printable width of 4250
    // pixels becomes 510 points, so the same layout code serves printers and PDFs.
    const qreal toDevice = device.logicalDpiX() / PointsPerInch;
    painter.scale(toDevice, toDevice);
    const QRectF page(0, 0, device.width() / toDevice, device.height() / toDevice);
    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const int pageCount = static_cast<int>(source.jobs.size());
    for (int i = 0; i < pageCount; ++i) {
        // Beginning to paint already opens the first page, so a new one is requested only before
        // the second and later jobs.
        if (i > 0 && !device.newPage()) {
            return false;
        }
        PaintPage(painter, page, source, source.jobs[static_cast<std::size_t>(i)], metricDisplay,
                  stamp, i + 1, pageCount);
    }
    // The painter is ended here rather than by its destructor so that a failure to finish reaches
    // the caller.
    return painter.end();
}

bool WriteJobSheetPdf(const std::string& path, const SheetSource& source, bool metricDisplay,
                      std::string* why) {
    // The PDF is built in memory, so a failure while drawing returns before the file at the path
    // is touched.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the writer before the buffer's bytes are taken, so nothing can
        // still write to them.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Z9Tool ") + FromUtf8(ProgramVersion()));
        writer.setPageLayout(SheetPageLayout());
        if (!PaintJobSheets(writer, source, metricDisplay, QDateTime::currentDateTime())) {
            if (why != nullptr) {
                *why = "the pages could not be drawn";
            }
            return false;
        }
    }
    const QByteArray& data = buffer.data();
    return WriteFileReplacing(path, std::vector<std::uint8_t>(data.begin(), data.end()), why);
}

namespace {

// The unit's whole image, read once without waiting for a unit that goes away.
std::optional<SheetSource> ReadUnit(PortSearch<Connection> found, std::optional<int> job,
                                    std::string* why) {
    // Takes over the connection that was found. Unlike the public functions, it writes to why
    // without a null check, so callers must pass a string.
    if (!found.found) {
        *why = PortFailuresText(found.failures, CurrentLanguage());
        return std::nullopt;
    }
    // The reconnect callback always returns nothing, so a unit lost during the read ends the
    // request instead of being searched for again.
    UnitSession session(std::move(*found.found), [] { return std::optional<Connection>(); });
    const BackupResult backup = session.Backup();
    if (backup.outcome != SessionOutcome::Done) {
        *why = "the unit's jobs could not be read";
        return std::nullopt;
    }
    // The identity comes from the same session that read the image, so the header names the unit
    // the jobs came from.
    return SheetOfUnit(backup.image, session.Identity(), job);
}

}  // namespace

// Tries the sources in a fixed order: a file wins over the simulated unit, and the serial port is
// used when neither is given. Each failure leaves the source empty and a text in reason, which is
// handed over at the end if the caller gave a string for it.
bool RunSheetRequest(const SheetRequest& request, std::string* why) {
    std::string reason;
    std::optional<SheetSource> source;
    if (!request.file.empty()) {
        DocumentFile document;
        std::int32_t causeTag = 0;
        const FileCheck check = OpenDocumentFile(request.file, document, &causeTag);
        if (check != FileCheck::Ok) {
            reason = request.file + ": " + FileCheckText(check, causeTag, CurrentLanguage());
        } else {
            source = SheetOfDocument(
                document, std::filesystem::path(request.file).filename().string(), request.job);
        }
    } else if (request.demo) {
        // The simulated unit must outlive the read, so it is held in this block until ReadUnit has
        // returned.
        const std::unique_ptr<DemoUnit> demo = DemoUnit::Start(&reason);
        if (demo) {
            source = ReadUnit(demo->Connect(DeviceTries), request.job, &reason);
        }
    } else {
        source = ReadUnit(OpenSerialConnection(ExplicitPort(request.port)), request.job, &reason);
    }
    // The source was readable but does not contain the requested job. It is dropped so that no PDF
    // without jobs is written.
    if (source && source->jobs.empty()) {
        reason =
            "there is no job " + std::to_string(request.job.value_or(0)) + " in " + request.file;
        source.reset();
    }
    if (source && WriteJobSheetPdf(request.output, *source, request.metricDisplay, &reason)) {
        return true;
    }
    if (why != nullptr) {
        *why = reason;
    }
    return false;
}

SheetCommands::SheetCommands(CMainFrame& frame) : CommandSet(frame) {}

void SheetCommands::AddFileActions(QMenu& file) {
    exportAction_ = file.addAction(Text(TextMenuExportSheet), this, &SheetCommands::ExportJobSheet);
    printAction_ = file.addAction(Text(TextMenuPrintSheet), QKeySequence::Print, this,
                                  &SheetCommands::PrintJobSheets);
}

// Uses both actions without a null check, so AddFileActions must have run before the first call.
void SheetCommands::Sync() {
    // Printing starts from the shown job; a unit without one has nothing to print.
    printAction_->setEnabled(bench_.Session().Panel() != nullptr);
    exportAction_->setEnabled(bench_.Session().Panel() != nullptr);
}

// The order matters: pending edits are flushed, then the user chooses jobs and destination, and
// only then is a unit read, so cancelling never costs a transfer. An empty result means the user
// has cancelled or has already been told of the failure, and callers just return.
std::optional<SheetSource> SheetCommands::SheetsToOutput(
    const QString& caption, const std::function<bool()>& chooseDestination) {
    frame_.FlushEdits();
    const Workbench::Document* document = bench_.OpenDocument();
    // Counts from 1, with 0 for no shown job. The question then learns that the shown job cannot
    // be offered.
    const int shown = bench_.Session().Panel() != nullptr ? bench_.Session().JobIndex() + 1 : 0;
    std::optional<int> job;
    // A document that is not a backup skips the question. The job stays empty, which means every
    // job the document has.
    if (document == nullptr || document->kind == DocumentKind::Backup) {
        const SheetJobs chosen = ask_.AskSheetJobs(caption, shown > 0);
        if (chosen == SheetJobs::Cancel) {
            return std::nullopt;
        }
        job = chosen == SheetJobs::ThisJob ? std::optional<int>(shown) : std::nullopt;
    }
    if (!chooseDestination()) {
        return std::nullopt;
    }
    // Set up after the dialogs, so the wait state covers only the reading.
    WaitState wait(&frame_);
    if (document == nullptr && !job && frame_.Panel()->EditorOpen()) {
        // The shown job's open editor goes to the unit first: the sheets read it from there.
        frame_.FlushEdits();
    }
    // Enough for a document or for the shown job alone. For all jobs of a unit it is replaced by
    // the backup read below.
    EepromImage image = frame_.Comparison().CurrentImage();
    if (document == nullptr && !job) {
        // The other jobs are on the unit only; the shown one's edits are already there.
        const BackupResult read = bench_.Session().Backup();
        // The read may have met a lost unit, or another one: the window says which is there.
        frame_.SyncPanel();
        if (read.outcome != SessionOutcome::Done) {
            ask_.Message(Verdict(TextLoadFailed, {read.outcome == SessionOutcome::DifferentUnit
                                                      ? frame_.Status().OtherUnitAnswered()
                                                      : Text(TextUnitDidNotAnswer)}));
            return std::nullopt;
        }
        image = read.image;
    }
    return document != nullptr ? SheetOfDocument({document->kind, image},
                                                 Utf8(FileName(document->path)).toStdString(), job)
                               : SheetOfUnit(image, bench_.Session().Identity(), job);
}

void SheetCommands::ExportJobSheet() {
    // The menu text serves as dialog caption without its ellipsis and mnemonic mark, so "&Print…"
    // would become "Print".
    const QString caption = Text(TextMenuExportSheet).remove(QChar(0x2026)).remove(QChar('&'));
    QString path;
    // The callback fills path, which is declared outside because it is needed again for writing. A
    // refused or empty path counts as cancelling.
    const std::optional<SheetSource> source = SheetsToOutput(caption, [&] {
        // A document suggests its own name without the last extension; a unit has none to suggest.
        const QString name =
            bench_.IsDocument() ? QFileInfo(bench_.DocumentPath()).completeBaseName() : QString();
        path = ask_.ChooseFile(FileChoice::SaveSheet, name);
        return !path.isEmpty() && CompleteSavePath(ask_, path, "pdf");
    });
    if (!source) {
        return;
    }
    // The wait state inside SheetsToOutput ended with that call, so writing needs its own.
    WaitState wait(&frame_);
    std::string why;
    if (WriteJobSheetPdf(LocalPath(path), *source, bench_.Session().MetricDisplay(), &why)) {
        frame_.statusBar()->showMessage(Format(TextSheetWritten, Utf8(Shown(path)).constData()));
    } else {
        ask_.Message(Format(TextSheetFailed, why.c_str()), MessageKind::Critical);
    }
}

void SheetCommands::PrintJobSheets() {
    const QString caption = Text(TextMenuPrintSheet).remove(QChar(0x2026)).remove(QChar('&'));
    QPrinter printer(QPrinter::HighResolution);
    const QPageLayout page = SheetPageLayout();
    // Only the margins are set, because applying the whole layout would also force A4 on the
    // printer.
    printer.setPageMargins(page.margins(), page.units());
    const std::optional<SheetSource> source =
        SheetsToOutput(caption, [&] { return ask_.ChoosePrinter(printer, caption); });
    if (!source) {
        return;
    }
    WaitState wait(&frame_);
    // Printing to a file has no printer name: the file stands for it.
    const QByteArray where =
        Utf8(printer.outputFileName().isEmpty() ? printer.printerName()
                                                : Shown(printer.outputFileName()));
    // The printer's state is checked after painting, since a job can be drawn completely and still
    // leave the printer in error.
    const bool printed = PaintJobSheets(printer, *source, bench_.Session().MetricDisplay(),
                                        QDateTime::currentDateTime()) &&
                         printer.printerState() != QPrinter::Error;
    const int count = static_cast<int>(source->jobs.size());
    if (!printed) {
        ask_.Message(Format(TextPrintFailed, where.constData()), MessageKind::Critical);
    } else if (count == 1) {
        frame_.statusBar()->showMessage(Format(TextSheetPrintedOne, where.constData()));
    } else {
        frame_.statusBar()->showMessage(Format(TextSheetsPrinted, count, where.constData()));
    }
}

}  // namespace z9::qt
