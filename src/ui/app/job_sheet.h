#pragma once

// Job sheets: one page per job with a header (program, unit or file, job, date and time), the
// panel drawn as vectors from the same row plans and layout as the screen, a table of every
// shown value as real text, and a footer "page N of M". Painted on any paged device, so a PDF
// and a printer get the same pages.

#include <QDateTime>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/files/document_file.h"
#include "core/link/protocol.h"
#include "core/model/job_record.h"
#include "ui/app/command_set.h"

class QAction;
class QMenu;
class QPagedPaintDevice;

namespace z9::qt {

struct SheetJob {
    int number = 1;  // 1..14, as the unit counts its jobs
    JobRecord record{};
};

struct SheetSource {
    // Who the jobs belong to: "Z9 S/N 0123, firmware 1.05" or the document's file name (UTF-8).
    std::string origin;
    std::vector<SheetJob> jobs;
};

// Job `job` (1..14) or, without one, every job of a unit's image.
SheetSource SheetOfUnit(const EepromImage& image, const DeviceIdentity& identity,
                        std::optional<int> job);
// The same for a document: a job file's one job, or a backup's job `job` or all 14. `fileName`
// is shown in the header. No jobs when `job` is not one of the document's.
SheetSource SheetOfDocument(const DocumentFile& document, const std::string& fileName,
                            std::optional<int> job);

// The page the sheets are laid out on in a PDF: A4 with 15 mm margins. A printer keeps the paper
// chosen for it and takes these margins.
QPageLayout SheetPageLayout();

// One page per job of `source`, in the current language and the given display unit. False
// when the device cannot be painted on.
bool PaintJobSheets(QPagedPaintDevice& device, const SheetSource& source, bool metricDisplay,
                    const QDateTime& when);

// Renders the sheets as a PDF and saves it safely (the old file stays whole until the new one
// is complete). False with the reason in *why on failure.
bool WriteJobSheetPdf(const std::string& path, const SheetSource& source, bool metricDisplay,
                      std::string* why = nullptr);

// What `z9tool --sheet` was asked for: exactly one source (a file, a port, or the built-in
// simulated unit), job N (1..14) or every job.
struct SheetRequest {
    std::string output;
    std::optional<int> job;
    bool metricDisplay = true;
    std::string file;
    std::string port;  // as given; empty with `demo` or a file: the usual search otherwise
    bool demo = false;
};

// Reads the source and writes the sheets; false with the reason in *why.
bool RunSheetRequest(const SheetRequest& request, std::string* why);

// File > Export Job Sheet (PDF) and File > Print…: the shown job or all of them, of a unit or
// a document.
class SheetCommands final : public CommandSet {
public:
    explicit SheetCommands(CMainFrame& frame);

    void AddFileActions(QMenu& file);
    void Sync() override;

    void ExportJobSheet();
    void PrintJobSheets();

    QAction* PrintAction() { return printAction_; }
    QAction* ExportAction() { return exportAction_; }

private:
    // The jobs of a job-sheet command: asks for the shown one or all (of a unit or a backup),
    // then `chooseDestination` (the file or the printer; false: cancelled), then reads them
    // (all of a unit's from the unit). Nothing when the user cancelled or the unit did not
    // answer (said).
    std::optional<SheetSource> SheetsToOutput(const QString& caption,
                                              const std::function<bool()>& chooseDestination);

    QAction* printAction_ = nullptr;
    QAction* exportAction_ = nullptr;
};

}  // namespace z9::qt
