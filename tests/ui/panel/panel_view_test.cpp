// The panel window driven like a user on the offscreen platform: what it draws for real jobs of
// every process, and how clicks, keys and editors change the job.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/layout.h"
#include "core/panel/row_drawing.h"
#include "support/list_click.h"
#include "support/sample_jobs.h"
#include "ui/editors/editor_kit.h"
#include "ui/panel/panel_canvas.h"
#include "ui/panel/panel_style.h"
#include "ui/panel/panel_view.h"

using namespace z9;
using namespace z9::qt;

namespace {

using test::SampleJob;

// A view showing a model owned and observed outside it, as the main window shows the unit
// session's: `jobChanges` counts the write-back passes the changes of the job would start.
struct Panel {
    PanelModel model;
    int jobChanges = 0;
    std::unique_ptr<PanelModelWatch> watch;
    QWidget window;
    CDevezavoView* view;

    explicit Panel(const JobRecord& job, QSize size = QSize(820, 360)) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new CDevezavoView(&window);
        layout->addWidget(view);
        watch = std::make_unique<PanelModelWatch>(view, [this] { ++jobChanges; });
        model.SetObserver(watch.get());
        view->AttachModel(&model);
        window.resize(size);
        window.show();
        window.activateWindow();
        // Keys and focus checks need the active window; say so rather than fail obscurely later.
        if (!QTest::qWaitForWindowActive(&window)) {
            QTest::qFail("the panel window did not become active", __FILE__, __LINE__);
        }
        view->setFocus();
        // Loaded as the session loads the shown job, then attached again as the main window
        // attaches a new panel.
        JobRecord record = job;
        model.LoadRecord(&record);
        view->AttachModel(&model);
        Settle();
    }
    PanelModel& Model() { return view->Model(); }
    const ParamRow& Row(int row) { return Model().Rows()[static_cast<std::size_t>(row)]; }
    PixelRect Rect(int row) { return view->Canvas().Geometry().RowRect(row); }
    QColor Pixel(int x, int y) { return view->Canvas().Image().pixelColor(x, y); }
    // Centre of a row in viewport coordinates.
    QPoint Centre(int row) {
        const PixelRect r = Rect(row);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) + view->PanelOrigin();
    }
    int Find(const std::function<bool(const ParamRow&, std::uint32_t)>& match) {
        for (int row = 0; row < Model().RowCount(); ++row) {
            if (match(Row(row), Model().RowState(row))) {
                return row;
            }
        }
        return -1;
    }
    int FindEditable(int type) {
        return Find([type](const ParamRow& r, std::uint32_t state) {
            return r.type() == type && (state & RowStateEditable) != 0;
        });
    }
    int FindEditable(int type, int phase) {
        return Find([type, phase](const ParamRow& r, std::uint32_t state) {
            return r.type() == type && r.phase() == phase && (state & RowStateEditable) != 0;
        });
    }
    // The job's first text line, its name.
    int JobNameRow() {
        return Find([](const ParamRow& r, std::uint32_t state) {
            return r.type() == PT_TEXT && r.off() == job::TextLine1 &&
                   (state & RowStateEditable) != 0;
        });
    }
    QWidget* Focus() { return QApplication::focusWidget(); }
    static void Settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
};

// The runs of rule-coloured pixels down column `x` of `image`, each as (first y, length).
std::vector<std::pair<int, int>> RuleRuns(const QImage& image, int x) {
    const QColor rule = PanelColour(colour::Text);
    std::vector<std::pair<int, int>> runs;
    int run = 0;
    for (int y = 0; y <= image.height(); ++y) {
        if (y < image.height() && image.pixelColor(x, y) == rule) {
            ++run;
        } else if (run > 0) {
            runs.push_back({y - run, run});
            run = 0;
        }
    }
    return runs;
}

bool SameColour(const QColor& a, std::uint32_t index) {
    return a.rgb() == PanelColour(index).rgb();
}

bool AnyPixel(const QImage& image, const PixelRect& r, std::uint32_t index) {
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (SameColour(image.pixelColor(x, y), index)) {
                return true;
            }
        }
    }
    return false;
}

bool OnlyColour(const QImage& image, const PixelRect& r, std::uint32_t index) {
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (!SameColour(image.pixelColor(x, y), index)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

class PanelViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        SetLanguage(Language::English);
        ClearWidthCache();
    }

    // A value cell's tool tip: a number's title, range, unit and step as its editor's hint says
    // them; a list's title. Asking changes nothing.
    void toolTipsNameTheValueAndItsRange() {
        Panel p(SampleJob(0));
        const JobRecord before = p.Model().Record();
        const auto find = [&p](int type) {
            return p.Find([type](const ParamRow& row, std::uint32_t state) {
                return row.type() == type && (state & RowStateEditable) != 0;
            });
        };
        const int number = find(PT_WIRE_SPEED);
        QVERIFY(number >= 0);
        const QString tip = p.view->ToolTipAt(p.Centre(number));
        QVERIFY2(tip.startsWith("Wire") && tip.contains(QString::fromUtf8(" \u2026 ")) &&
                     tip.contains("m/min, step 0.1"),
                 qPrintable(tip));
        const int list = find(PT_USER_LEVEL);
        QVERIFY(list >= 0);
        QCOMPARE(p.view->ToolTipAt(p.Centre(list)), QStringLiteral("User"));
        QCOMPARE(p.view->ToolTipAt(QPoint(-50, -50)), QString());
        QVERIFY(p.Model().Record() == before);
        QVERIFY(!p.view->EditorOpen());
    }

    // A greyed cell says what makes it editable, in both languages; a framed cell says why it is
    // framed: changed since it was read, differing from the compared job, or both.
    void toolTipsSayWhyGreyedAndWhatTheFrameMeans() {
        JobRecord standard = SampleJob(0);
        standard[job::UserLevel] = 0;
        Panel p(standard);
        const int gas = p.Find([](const ParamRow& row, std::uint32_t state) {
            return row.type() == PT_GAS && (state & RowStateGreyed) != 0;
        });
        QVERIFY(gas >= 0);
        QCOMPARE(p.view->ToolTipAt(p.Centre(gas)),
                 QStringLiteral("Gas\nSet User to Expert to change this value"));
        SetLanguage(Language::German);
        const QString german = p.view->ToolTipAt(p.Centre(gas));
        SetLanguage(Language::English);
        QCOMPARE(german, QString::fromUtf8("Gas\nBediener auf Experte stellen, um diesen Wert zu "
                                           "\u00e4ndern"));

        const int name = p.JobNameRow();
        QVERIFY(name >= 0);
        const QString plain = p.view->ToolTipAt(p.Centre(name));
        QCOMPARE(plain, QStringLiteral("Job name"));
        p.Model().Record()[job::TextLine1] = 'Q';
        p.Model().AfterRowEdit(name);
        QCOMPARE(p.view->ToolTipAt(p.Centre(name)), plain + "\nChanged since it was read");

        // Compared with a job that has the name as read: framed for both causes. The gas, greyed
        // and the same in both, stays without a frame and a word about one.
        const JobRecord asRead = p.Model().LoadedCopy();
        p.Model().SetReference(&asRead);
        QCOMPARE(p.view->ToolTipAt(p.Centre(name)),
                 plain + "\nChanged since it was read\nDiffers from the compared job");
        QCOMPARE(p.view->ToolTipAt(p.Centre(gas)),
                 QStringLiteral("Gas\nSet User to Expert to change this value"));

        // Compared with the job as it is now, but with another name: only the comparison.
        JobRecord other = p.Model().Record();
        p.Model().Record()[job::TextLine1] = asRead[job::TextLine1];
        p.Model().AfterRowEdit(name);
        other[job::TextLine1] = 'Z';
        p.Model().SetReference(&other);
        QCOMPARE(p.view->ToolTipAt(p.Centre(name)), plain + "\nDiffers from the compared job");
    }

    // At 200 % scaling the image has twice the pixels of the layout, which stays in logical
    // pixels, and every rule is twice as thick: each run of rule pixels down a column doubles.
    void drawsInDevicePixels() {
        PanelModel model;
        JobRecord job = SampleJob(0);
        model.LoadRecord(&job);
        PanelCanvas plain;
        PanelCanvas sharp;
        sharp.SetDevicePixelRatio(2.0);
        const PanelSize size = plain.Size(model);
        QCOMPARE(sharp.Size(model).width, size.width);
        QCOMPARE(sharp.Size(model).height, size.height);
        QCOMPARE(sharp.Image().width(), 2 * size.width);
        QCOMPARE(sharp.Image().height(), 2 * size.height);
        QCOMPARE(sharp.Geometry().RowRect(5).left, plain.Geometry().RowRect(5).left);
        const auto runs = [](const QImage& image, int x) {
            std::vector<int> lengths;
            for (const auto& [top, length] : RuleRuns(image, x)) {
                lengths.push_back(length);
            }
            return lengths;
        };
        const PixelRect frame = GroupFrames(plain.Geometry()).front();
        const int x = frame.left + 3;  // inside the first group, clear of its side rules
        std::vector<int> doubled = runs(plain.Image(), x);
        QVERIFY(!doubled.empty());
        for (int& length : doubled) {
            length *= 2;
        }
        QCOMPARE(runs(sharp.Image(), 2 * x), doubled);
    }

    // A tab switch to a job of the same layout draws into the last image, only the rows whose
    // drawing differs (and those drawn over them); the pixels are a full render's, at a
    // device-pixel ratio of 1 and 2. Another layout, or an image a window still holds, gets a
    // full render.
    void canvasDrawsOnlyWhatDiffersFromTheLastJob() {
        for (const qreal ratio : {1.0, 2.0}) {
            JobRecord first = SampleJob(0);
            JobRecord second = first;
            second[job::TextLine1] = 'X';  // the name: one row
            PanelModel a;
            PanelModel b;
            a.LoadRecord(&first);
            b.LoadRecord(&second);
            PanelCanvas canvas;
            canvas.SetDevicePixelRatio(ratio);
            canvas.Render(a);
            const int all = canvas.RowsDrawnByRender();
            QVERIFY(all > 10);
            canvas.Clear();  // the tab's panel is dropped
            canvas.Render(b);
            QVERIFY(canvas.RowsDrawnByRender() >= 1);
            QVERIFY(canvas.RowsDrawnByRender() <= 4);
            PanelCanvas fresh;
            fresh.SetDevicePixelRatio(ratio);
            fresh.Render(b);
            QCOMPARE(fresh.RowsDrawnByRender(), all);
            QVERIFY(canvas.Image() == fresh.Image());

            // Held elsewhere (a copy on screen), the last image is not drawn over.
            const QImage shown = canvas.Image();
            canvas.Clear();
            canvas.Render(a);
            QCOMPARE(canvas.RowsDrawnByRender(), all);
            QVERIFY(shown == fresh.Image());

            // Another process, another layout: drawn whole.
            JobRecord other = SampleJob(3);
            PanelModel c;
            c.LoadRecord(&other);
            QVERIFY(c.ProcessCode() != a.ProcessCode());
            canvas.Clear();
            canvas.Render(c);
            QVERIFY(canvas.RowsDrawnByRender() > 10);
        }
    }

    // Zoomed, fonts and grid grow together: twice the height at 200 % and about twice the
    // width, every shown text still fits its cell in the larger font, every rule is twice as
    // thick and twice as far down, and clicks and editors follow the new rectangles.
    void zoomGrowsThePanelAndItsFonts() {
        Panel p(SampleJob(0), QSize(900, 500));
        const PanelSize base = p.view->Size();
        // Down a column of the first group's box padding only horizontal rules lie; the runs
        // are given at the scale of 200 %.
        const auto runs = [&](int zoom) {
            const PanelGeometry& g = p.view->Canvas().Geometry();
            const int x = GroupFrames(g).front().left + g.metrics.lineWidth + 1;
            std::vector<std::pair<int, int>> scaled;
            for (const auto& [top, length] : RuleRuns(p.view->Canvas().Image(), x)) {
                scaled.push_back({top * 200 / zoom, length * 200 / zoom});
            }
            return scaled;
        };
        const auto plain = runs(100);
        QVERIFY(!plain.empty());
        p.view->SetZoom(200);
        p.Settle();
        QCOMPARE(p.view->Zoom(), 200);
        const PanelSize large = p.view->Size();
        QCOMPARE(large.height, 2 * base.height);
#ifdef Q_OS_WIN
        // GDI hints each glyph's advance at its pixel size: the texts grow less evenly.
        constexpr int widthSlack = 32;
#else
        constexpr int widthSlack = 14;
#endif
        QVERIFY2(std::abs(large.width - 2 * base.width) <= widthSlack,
                 qPrintable(QString("%1 -> %2").arg(base.width).arg(large.width)));
        QCOMPARE(runs(200), plain);
        for (int row = 0; row < p.Model().RowCount(); ++row) {
            const RowDrawing plan = PlanRow(p.Model(), p.view->Canvas().Geometry(), row);
            if (plan.passes.empty()) {
                continue;
            }
            const QFontMetrics metrics(PanelQFont(plan.look.font, 200));
            QVERIFY2(metrics.horizontalAdvance(QString::fromStdString(plan.text)) <=
                         plan.cell.right - plan.cell.left,
                     qPrintable(QString::fromStdString(plan.text)));
        }
        const int number = p.FindEditable(PT_WIRE_SPEED);
        QVERIFY(number >= 0);
        QCOMPARE(p.view->HitTest(p.Centre(number)), number);
        QVERIFY(p.view->BeginEdit(number));
        p.Settle();
        QPointer<QWidget> editor = p.view->EditorWidget();
        QVERIFY(editor != nullptr);
        QVERIFY(editor->findChild<QLineEdit*>() != nullptr);
        QCOMPARE(editor->findChild<QLineEdit*>()->font(), PanelQFont(PanelFont::Normal, 200));
        QVERIFY2(editor->geometry().contains(p.Centre(number)),
                 qPrintable(QString("%1,%2 %3,%4 %5x%6")
                                .arg(p.Centre(number).x())
                                .arg(p.Centre(number).y())
                                .arg(editor->x())
                                .arg(editor->y())
                                .arg(editor->width())
                                .arg(editor->height())));
        // Back at 100 % the layout is the first one again; the zoom ended the edit.
        p.view->SetZoom(100);
        QVERIFY(!p.view->EditorOpen());
        QCOMPARE(p.view->Size(), base);
        QCOMPARE(runs(100), plain);
    }

    // A wheel notch scrolls the system's number of lines (a pixel each), with Ctrl as many
    // half pages; it never zooms.
    void wheelScrollsLinesAndWithCtrlPages() {
        Panel p(SampleJob(0), QSize(400, 200));
        QApplication::setWheelScrollLines(3);
        QScrollBar* bar = p.view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        const auto wheel = [&p](int delta, Qt::KeyboardModifiers modifiers) {
            const QPointF at(50, 50);
            QWheelEvent event(at, p.view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                              Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(p.view->viewport(), &event);
            p.Settle();
        };
        wheel(-120, Qt::NoModifier);
        QCOMPARE(bar->value(), 3);
        wheel(-120, Qt::ControlModifier);
        QCOMPARE(bar->value(), std::min(bar->maximum(), 3 + 3 * (bar->pageStep() / 2)));
        wheel(120, Qt::ControlModifier);
        wheel(120, Qt::NoModifier);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(p.view->Zoom(), 100);
    }

    // Every sample job, one per process the unit knows: the drawn image matches the row plans.
    void drawsEveryRowAsPlanned_data() {
        QTest::addColumn<int>("job");
        for (int job = 0; job < JobCount; ++job) {
            QTest::addRow("Job%d", job + 1) << job;
        }
    }
    void drawsEveryRowAsPlanned() {
        QFETCH(int, job);
        Panel p(SampleJob(job));
        const PanelSize size = p.view->Size();
        const QImage& image = p.view->Canvas().Image();
        if (!IsValidProcess(p.Model().ProcessCode()) || p.Model().Rows().empty()) {
            QCOMPARE(size, PanelSize{});
            return;
        }
        // 14 grid lines of 18 pixels, 4 apart, 7 pixels margin: 7 + 13 * 22 + 18 + 7.
        QCOMPARE(size.height, 318);
        QCOMPARE(image.size(), QSize(size.width, size.height));
        // The empty columns between the blocks keep their minimum width.
        const PanelGrid& grid = p.view->Canvas().Grid();
        QCOMPARE(grid.columns[3].right - grid.columns[3].left, MinColumnWidth);
        QCOMPARE(grid.columns[7].right - grid.columns[7].left, MinColumnWidth);

        if (qEnvironmentVariableIsSet("Z9_PANEL_SHOTS")) {
            image.save(QString("/tmp/panel_job%1.png").arg(job + 1));
        }
        int checked = 0;
        for (int row = 0; row < p.Model().RowCount(); ++row) {
            const PixelRect cell = p.Rect(row);
            // A later row drawn on the same cell (the placeholders) hides this one.
            bool covered = false;
            for (int later = row + 1; later < p.Model().RowCount(); ++later) {
                covered = covered || p.Rect(later) == cell;
            }
            if (covered) {
                continue;
            }
            const RowDrawing plan = PlanRow(p.Model(), p.view->Canvas().Geometry(), row);
            const std::uint32_t state = p.Model().RowState(row);
            QVERIFY2(SameColour(p.Pixel(plan.box.left + 1, plan.box.top + 1), plan.background),
                     qPrintable(QString("row %1 background").arg(row)));
            if ((plan.edges & BorderTop) != 0 && (plan.edges & FrameEdgeTop) == 0) {
                QVERIFY(SameColour(p.Pixel(cell.left, plan.box.top), colour::Text));
            }
            if ((plan.edges & FrameEdgeTop) != 0) {
                QVERIFY(SameColour(p.Pixel(cell.left, plan.box.top - 1), colour::Text));
            }
            if ((state & RowStateShown) == 0) {
                // A hidden cell: an empty ruled box, all in its background.
                QVERIFY2(OnlyColour(image, cell, plan.background),
                         qPrintable(QString("hidden row %1 type %2 at %3,%4")
                                        .arg(row)
                                        .arg(p.Row(row).type())
                                        .arg(cell.left)
                                        .arg(cell.top)));
            } else if (!plan.passes.empty() && (state & RowStateGreyed) != 0) {
                QVERIFY(AnyPixel(image, cell, colour::GreyText));
                QVERIFY(AnyPixel(image, cell,
                                 plan.look.inverse ? colour::GreyText : colour::GreyHighlight));
            } else if (!plan.passes.empty() &&
                       !QString::fromStdString(plan.text).trimmed().isEmpty()) {
                QVERIFY2(AnyPixel(image, cell, plan.passes[0].colour),
                         qPrintable(QString("row %1 type %2 text '%3'")
                                        .arg(row)
                                        .arg(p.Row(row).type())
                                        .arg(QString::fromStdString(plan.text))));
            }
            // Visible editable value cells are the only light ones.
            const bool light =
                SameColour(p.Pixel(plan.box.left + 1, plan.box.top + 1), colour::EditableBack);
            QCOMPARE(light, p.Model().EditableFlag(row) && (state & RowStateShown) != 0 &&
                                !plan.look.inverse);
            QVERIFY(!plan.modifiedMark);  // nothing differs from the loaded job
            ++checked;
        }
        QVERIFY(checked > 50);
    }

    void headerCellsAndTopTextLineAreInverse() {
        Panel p(SampleJob(2));
        const int topLine = p.Find([](const ParamRow& r, std::uint32_t) {
            return r.type() == PT_TEXT && (r.lo() & 1) != 0;
        });
        const int header = p.Find(
            [](const ParamRow& r, std::uint32_t) { return r.type() == PT_LABEL && r.hi() == 1; });
        QVERIFY(topLine >= 0 && header >= 0);
        for (const int row : {topLine, header}) {
            const PixelRect cell = p.Rect(row);
            QVERIFY(SameColour(p.Pixel(cell.left - 2, cell.top - 1), colour::InverseBack));
            QVERIFY(AnyPixel(p.view->Canvas().Image(), cell, colour::InverseText));
        }
        QCOMPARE(RowLookOf(p.Row(topLine)).font, PanelFont::Second);
        QCOMPARE(RowLookOf(p.Row(header)).anchor, TextAnchor::Left);
    }

    // A value set away from the loaded one gets the blue double frame; set back, it goes.
    void modifiedValueShowsBlueFrame() {
        Panel p(SampleJob(0));
        const int row = p.FindEditable(PT_WIRE_SPEED);
        QVERIFY(row >= 0);
        const PixelRect cell = p.Rect(row);
        const int off = p.Row(row).off();
        const std::uint8_t loaded = p.Model().Record()[static_cast<std::size_t>(off)];
        const auto markShown = [&] {
            return SameColour(p.Pixel(cell.left - 2, cell.top + 3), colour::ModifiedMark) &&
                   SameColour(p.Pixel(cell.left - 3, cell.top + 3), colour::ModifiedMark) &&
                   SameColour(p.Pixel(cell.right + 2, cell.top + 3), colour::ModifiedMark) &&
                   SameColour(p.Pixel(cell.left + 3, cell.bottom + 1), colour::ModifiedMark);
        };
        QVERIFY(!markShown());
        p.Model().Record()[static_cast<std::size_t>(off)] = static_cast<std::uint8_t>(loaded + 1);
        p.Model().AfterRowEdit(row);
        QVERIFY(markShown());
        p.Model().Record()[static_cast<std::size_t>(off)] = loaded;
        p.Model().AfterRowEdit(row);
        QVERIFY(!markShown());
        QVERIFY(SameColour(p.Pixel(cell.left - 2, cell.top + 3), colour::EditableBack));
    }

    // Tab walks the editable rows forwards and stops on the last one (no other tab stop).
    void tabVisitsEditableRowsOnly() {
        Panel p(SampleJob(3));
        std::vector<int> visited;
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(p.Focus(), Qt::Key_Tab);
            Panel::Settle();
            if (!visited.empty() && p.view->EditRow() == visited.back()) {
                break;
            }
            visited.push_back(p.view->EditRow());
        }
        QVERIFY(visited.size() > 10);
        QVERIFY(std::is_sorted(visited.begin(), visited.end()));
        for (const int row : visited) {
            const std::uint32_t state = p.Model().RowState(row);
            QVERIFY((state & RowStateEditable) != 0);
            QVERIFY((state & RowStateGreyed) == 0);
        }
        QCOMPARE(p.view->NextEditableRow(visited.back(), 1), visited.front());
        QVERIFY(p.view->EditorOpen());
        // Shift+Tab goes back one editable row.
        QTest::keyClick(p.Focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        Panel::Settle();
        QCOMPARE(p.view->EditRow(), visited[visited.size() - 2]);
    }

    void shiftTabWithoutEditorDoesNothing() {
        Panel p(SampleJob(3));
        QTest::keyClick(p.view, Qt::Key_Backtab, Qt::ShiftModifier);
        Panel::Settle();
        QCOMPARE(p.view->EditRow(), -1);
    }

    void typedValueAndEnterChangeTheJobOnce() {
        Panel p(SampleJob(0));
        const int row = p.FindEditable(PT_WIRE_SPEED);
        QVERIFY(row >= 0);
        QVERIFY(p.view->BeginEdit(row));
        auto* field = qobject_cast<QLineEdit*>(p.Focus());
        QVERIFY(field != nullptr);
        field->selectAll();
        QTest::keyClicks(field, "6.3");
        QTest::keyClick(field, Qt::Key_Return);
        Panel::Settle();
        QCOMPARE(int(p.Model().Record()[static_cast<std::size_t>(p.Row(row).off())]), 63);
        QCOMPARE(p.jobChanges, 1);
        QVERIFY(!p.view->EditorOpen());
        QCOMPARE(p.view->EditRow(), -1);
    }

    // Escape brings the job back as it was when the editor opened, live steps included.
    void escapeRestoresLiveValues() {
        Panel p(SampleJob(0));
        const int row = p.FindEditable(PT_WIRE_SPEED);
        const auto off = static_cast<std::size_t>(p.Row(row).off());
        const std::uint8_t before = p.Model().Record()[off];
        QVERIFY(p.view->BeginEdit(row));
        QTest::keyClick(p.Focus(), Qt::Key_Up);
        QTest::keyClick(p.Focus(), Qt::Key_Up);
        Panel::Settle();
        QCOMPARE(int(p.Model().Record()[off]), before + 2);
        QVERIFY(p.jobChanges >= 1);  // each live value goes to the unit
        QTest::keyClick(p.Focus(), Qt::Key_Escape);
        Panel::Settle();
        QCOMPARE(int(p.Model().Record()[off]), int(before));
        QVERIFY(!p.view->EditorOpen());
    }

    // A text the job cannot hold is refused and the editor comes back on the same row.
    void refusedCommitReopensTheEditor() {
        Panel p(SampleJob(0));
        const int row = p.Find([](const ParamRow& r, std::uint32_t state) {
            return r.type() == PT_TEXT && (r.lo() & 1) == 0 && (state & RowStateEditable) != 0;
        });
        QVERIFY(row >= 0);
        const JobRecord before = p.Model().Record();
        QVERIFY(p.view->BeginEdit(row));
        auto* field = qobject_cast<QLineEdit*>(p.Focus());
        QVERIFY(field != nullptr);
        field->selectAll();
        // Omega: no Windows-1252 byte. The field refuses it from the keyboard, so it arrives
        // as text put in by other means.
        field->setText(QString(QChar(0x3A9)));
        field->setModified(true);
        QSignalSpy hints(p.view, &CDevezavoView::statusHint);
        QTest::keyClick(field, Qt::Key_Return);
        Panel::Settle();
        QVERIFY(p.Model().Record() == before);
        QCOMPARE(p.view->EditRow(), row);
        QVERIFY(p.view->EditorOpen());
        QCOMPARE(p.jobChanges, 0);
        // The reopened editor keeps the reason in view.
        QVERIFY(!hints.isEmpty());
        QCOMPARE(hints.last()[0].toString(),
                 QString("'") + QChar(0x3A9) + "' cannot be stored in the Z9");
    }

    // While an editor is open the status line names the row's range, step and unit, in the
    // unit the panel shows; the end of the edit clears it.
    void openEditorHintsRangeStepAndUnit_data() {
        QTest::addColumn<bool>("metric");
        QTest::addColumn<QString>("hint");
        QTest::newRow("metric") << true << "Wire feed 1 [P2]: 0.0 … 25.0 m/min, step 0.1";
        QTest::newRow("imperial") << false << "Wire feed 1 [P2]: 0 … 1000 inch/min, step 4";
    }
    void openEditorHintsRangeStepAndUnit() {
        QFETCH(bool, metric);
        QFETCH(QString, hint);
        Panel p(SampleJob(0));
        p.view->SetMetricDisplay(metric);
        p.view->AttachModel(&p.model);  // drawn again, in the new unit
        Panel::Settle();
        const int row = p.FindEditable(PT_WIRE_SPEED, 2);
        QVERIFY(row >= 0);
        QSignalSpy hints(p.view, &CDevezavoView::statusHint);
        QVERIFY(p.view->BeginEdit(row));
        QCOMPARE(hints.size(), 1);
        QCOMPARE(hints.last()[0].toString(), hint);
        QTest::keyClick(p.Focus(), Qt::Key_Escape);
        Panel::Settle();
        QVERIFY(!p.view->EditorOpen());
        QCOMPARE(hints.size(), 2);
        QCOMPARE(hints.last()[0].toString(), QString());
    }

    // A typed value above the range is committed as the maximum, and the status line says so
    // until the next edit starts.
    void typedValueAboveTheRangeIsClampedAndSaid() {
        Panel p(SampleJob(0));
        const int row = p.FindEditable(PT_WIRE_SPEED, 2);
        QVERIFY(row >= 0);
        QVERIFY(p.view->BeginEdit(row));
        auto* field = qobject_cast<QLineEdit*>(p.Focus());
        QVERIFY(field != nullptr);
        QSignalSpy hints(p.view, &CDevezavoView::statusHint);
        field->selectAll();
        QTest::keyClicks(field, "99");
        QTest::keyClick(field, Qt::Key_Return);
        Panel::Settle();
        QVERIFY(!p.view->EditorOpen());
        QCOMPARE(int(p.Model().Record()[static_cast<std::size_t>(p.Row(row).off())]), 250);
        QCOMPARE(p.jobChanges, 1);
        QCOMPARE(hints.size(), 1);
        QCOMPARE(hints.last()[0].toString(), QString("99 is above the maximum: 25.0 set"));
        // The next edit replaces the notice with its own hint.
        QVERIFY(p.view->BeginEdit(p.FindEditable(PT_WIRE_SPEED, 1)));
        QCOMPARE(hints.last()[0].toString(),
                 QString("Wire feed 1 [Start]: 0.0 … 25.0 m/min, step 0.1"));
    }

    // Closing the view with an editor open commits it without a word to the window around,
    // which may be going as well.
    void destroyedViewSaysNothing() {
        Panel p(SampleJob(0));
        const int row = p.FindEditable(PT_WIRE_SPEED, 2);
        QVERIFY(p.view->BeginEdit(row));
        QTest::keyClicks(p.Focus(), "99");
        QSignalSpy hints(p.view, &CDevezavoView::statusHint);
        delete p.view;
        QVERIFY(hints.isEmpty());
    }

    // The job name holds 20 characters: a 21st beeps and is said instead of vanishing.
    void twentyFirstCharacterBeepsAndIsSaid() {
        int beeps = 0;
        SetEditorBeepHandler([&beeps] { ++beeps; });
        Panel p(SampleJob(0));
        const int row = p.JobNameRow();
        QVERIFY(row >= 0);
        QSignalSpy hints(p.view, &CDevezavoView::statusHint);
        QVERIFY(p.view->BeginEdit(row));
        QCOMPARE(hints.last()[0].toString(), QString("Job name: up to 20 characters"));
        auto* field = qobject_cast<QLineEdit*>(p.Focus());
        QVERIFY(field != nullptr);
        field->selectAll();
        QTest::keyClicks(field, "Kehlnaht a5 links 45");
        QCOMPARE(beeps, 0);
        QTest::keyClick(field, 'x');
        QCOMPARE(beeps, 1);
        QCOMPARE(field->text(), QString("Kehlnaht a5 links 45"));
        QCOMPARE(hints.last()[0].toString(), QString("Only 20 characters fit in this line"));
        QTest::keyClick(field, Qt::Key_Return);
        Panel::Settle();
        SetEditorBeepHandler({});
        QCOMPARE(ReadFixedText(p.Model().Record(), job::TextLine1, job::TextLineLength),
                 std::string("Kehlnaht a5 links 45"));
        // The notice outlives the edit.
        QCOMPARE(hints.last()[0].toString(), QString("Only 20 characters fit in this line"));
    }

    void clickTogglesWaterPumpWithoutEditor() {
        Panel p(SampleJob(3));
        const int row = p.Find([](const ParamRow& r, std::uint32_t state) {
            return r.type() == PT_BIT && r.off() == job::Flags39 && (state & RowStateEditable);
        });
        QVERIFY(row >= 0);
        const std::uint8_t before = p.Model().Record()[job::Flags39];
        QTest::mouseClick(p.view->viewport(), Qt::LeftButton, {}, p.Centre(row));
        Panel::Settle();
        QCOMPARE(int(p.Model().Record()[job::Flags39]), before ^ flags39::WaterPump);
        QVERIFY(!p.view->EditorOpen());
        QCOMPARE(p.jobChanges, 1);
        // From the keyboard the same row opens its two-item list instead.
        QVERIFY(p.view->BeginEdit(row));
        auto* list = qobject_cast<QComboBox*>(p.view->EditorWidget());
        QVERIFY(list != nullptr);
        QCOMPARE(list->count(), 2);
    }

    // The gas list's drop-down opens on the panel as the user opens it, and a choice in it
    // changes the job once, as a Down step to that gas does; the Enter that ends the edit then
    // adds what it adds after the step. Escape in the open drop-down closes only the drop-down.
    void gasDropDownChoiceChangesTheJobAsAStep_data() {
        QTest::addColumn<bool>("byMouse");  // arrow and item clicked, else F4, Down and Enter
        QTest::newRow("mouse") << true;
        QTest::newRow("keys") << false;
    }

    void gasDropDownChoiceChangesTheJobAsAStep() {
        QFETCH(bool, byMouse);
        const JobRecord job = SampleJob(3);
        const auto press = [](Qt::Key key) {
            // To whatever has the keyboard: the open drop-down, else the editor.
            QTest::keyClick(static_cast<QWidget*>(nullptr), key);
            Panel::Settle();
        };

        // The reference: a Down step from the job's gas, and the Enter after it.
        Panel stepped(job);
        const int row = stepped.FindEditable(PT_GAS);
        QVERIFY(row >= 0);
        QTest::mouseClick(stepped.view->viewport(), Qt::LeftButton, {}, stepped.Centre(row));
        QVERIFY(stepped.view->EditorOpen());
        press(Qt::Key_Down);
        const JobRecord afterStep = stepped.Model().Record();
        const int changesAfterStep = stepped.jobChanges;
        QCOMPARE(changesAfterStep, 1);
        press(Qt::Key_Return);
        QVERIFY(!stepped.view->EditorOpen());
        QVERIFY(!(afterStep == job));
        QVERIFY(stepped.Model().Record() == afterStep);

        Panel p(job);
        QTest::mouseClick(p.view->viewport(), Qt::LeftButton, {}, p.Centre(row));
        const QPointer<QComboBox> list = qobject_cast<QComboBox*>(p.view->EditorWidget());
        QVERIFY(list != nullptr);
        QCOMPARE(list->count(), 9);
        const int next = list->currentIndex() + 1;
        if (byMouse) {
            QStyleOptionComboBox option;
            option.initFrom(list);
            option.subControls = QStyle::SC_All;
            const QRect arrow = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxArrow, list);
            QTest::mouseClick(list, Qt::LeftButton, {}, arrow.center());
        } else {
            press(Qt::Key_F4);
        }
        Panel::Settle();
        QVERIFY(list);
        QVERIFY(list->view()->isVisible());
        // Escape closes the drop-down only; the job is as it was.
        press(Qt::Key_Down);
        press(Qt::Key_Escape);
        QVERIFY(list);
        QVERIFY(!list->view()->isVisible());
        QVERIFY(p.Model().Record() == job);
        QCOMPARE(p.jobChanges, 0);
        QCOMPARE(p.Focus(), list.data());

        if (byMouse) {
            QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center());
            QAbstractItemView* view = list->view();
            QVERIFY(view->isVisible());
            z9::test::ClickListItem(list, next);
        } else {
            press(Qt::Key_F4);
            QVERIFY(list->view()->isVisible());
            press(Qt::Key_Down);
            press(Qt::Key_Return);
        }
        Panel::Settle();
        QVERIFY(list);
        QVERIFY(!list->view()->isVisible());
        QVERIFY(p.view->EditorOpen());
        QVERIFY(p.Model().Record() == afterStep);
        QCOMPARE(p.jobChanges, changesAfterStep);
        press(Qt::Key_Return);
        QVERIFY(!p.view->EditorOpen());
        QVERIFY(p.Model().Record() == afterStep);
        QCOMPARE(p.jobChanges, stepped.jobChanges);
    }

    // A job whose material the list does not hold ends the list with its own name and "*".
    void materialListEndsWithOwnMaterial() {
        JobRecord job = SampleJob(3);
        WriteFixedText(job, job::MaterialName, job::NameLength, "MYSTEEL");
        Panel p(job);
        const int row = p.FindEditable(PT_MATERIAL);
        QVERIFY(row >= 0);
        QVERIFY(p.view->BeginEdit(row));
        auto* list = qobject_cast<QComboBox*>(p.view->EditorWidget());
        QVERIFY(list != nullptr);
        QCOMPARE(list->itemText(list->count() - 1), QStringLiteral("MYSTEEL*"));
        QCOMPARE(list->currentIndex(), list->count() - 1);
    }

    // Larger than its window, the panel scrolls; the origin follows the scroll position.
    void smallWindowScrolls() {
        Panel p(SampleJob(0), QSize(300, 200));
        QVERIFY(p.view->verticalScrollBar()->isVisible());
        QVERIFY(p.view->horizontalScrollBar()->isVisible());
        const PanelSize size = p.view->Size();
        QCOMPARE(p.view->verticalScrollBar()->maximum(),
                 size.height - p.view->verticalScrollBar()->pageStep());
        QTest::keyClick(p.view, Qt::Key_End, Qt::ControlModifier);
        Panel::Settle();
        p.view->viewport()->repaint();
        QCOMPARE(p.view->PanelOrigin().y(), -p.view->verticalScrollBar()->maximum());
        // No job switch while the arrows scroll.
        QSignalSpy switches(p.view, &CDevezavoView::neighbourJobRequested);
        QTest::keyClick(p.view, Qt::Key_Up);
        Panel::Settle();
        QCOMPARE(switches.count(), 0);
    }

    void arrowsSwitchJobsWithoutScrollBars() {
        Panel p(SampleJob(0));
        QVERIFY(!p.view->verticalScrollBar()->isVisible());
        QSignalSpy switches(p.view, &CDevezavoView::neighbourJobRequested);
        QTest::keyClick(p.view, Qt::Key_Left);
        QTest::keyClick(p.view, Qt::Key_Down);
        QCOMPARE(switches.count(), 2);
        QCOMPARE(switches[0][0].toInt(), -1);
        QCOMPARE(switches[1][0].toInt(), 1);
    }

    // A larger window centres the panel in button face with a one-pixel frame around it.
    void centredPanelWithFrame() {
        Panel p(SampleJob(0), QSize(1000, 500));
        const QImage shot = p.view->viewport()->grab().toImage();
        const QPoint o = p.view->PanelOrigin();
        const PanelSize size = p.view->Size();
        QCOMPARE(o.x(), (p.view->viewport()->width() - size.width) / 2);
        QCOMPARE(o.y(), (p.view->viewport()->height() - size.height) / 2);
        const QColor face = p.view->palette().color(QPalette::Button);
        const QColor text = p.view->palette().color(QPalette::WindowText);
        QCOMPARE(shot.pixelColor(2, 2).rgb(), face.rgb());
        QCOMPARE(shot.pixelColor(o.x() - 1, o.y() + 10).rgb(), text.rgb());
        QCOMPARE(shot.pixelColor(o.x() + size.width, o.y() + 10).rgb(), text.rgb());
        QCOMPARE(shot.pixelColor(o.x() + 20, o.y() + size.height).rgb(), text.rgb());
        QCOMPARE(shot.pixelColor(o.x(), o.y()).rgb(), PanelColour(colour::PanelBack).rgb());
    }

    void blankRecordShowsEmptyFrame() {
        Panel p(BlankRecord());
        QCOMPARE(p.view->Size(), PanelSize{});
        QVERIFY(!p.view->Canvas().HasImage());
        QCOMPARE(p.view->HitTest(QPoint(10, 10)), -1);
    }

    // Hover frame only while the panel has the focus; Tab then edits the hovered row.
    void hoverFrameMarksTheRowUnderTheMouse() {
        Panel p(SampleJob(0));
        const int row = p.FindEditable(PT_WIRE_SPEED);
        QTest::mouseMove(p.view->viewport(), p.Centre(row));
        Panel::Settle();
        QCOMPARE(p.view->HoverRow(), row);
        QTest::keyClick(p.view, Qt::Key_Tab);
        Panel::Settle();
        QCOMPARE(p.view->EditRow(), row);
        QCOMPARE(p.view->HoverRow(), -1);
    }
};

QTEST_MAIN(PanelViewTest)
#include "panel_view_test.moc"
