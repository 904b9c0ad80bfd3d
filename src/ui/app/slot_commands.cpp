#include "ui/app/slot_commands.h"

#include <QAction>
#include <QMenu>
#include <QTabBar>

#include "ui/app/asker.h"
#include "ui/app/load_choices.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/overview_commands.h"
#include "ui/app/wait_state.h"
#include "ui/app/workbench.h"

namespace z9::qt {

SlotCommands::SlotCommands(CMainFrame& frame) : CommandSet(frame) {}

void SlotCommands::AddEditActions(QMenu& edit) {
    copyAction_ = edit.addAction(Text(TextMenuCopyToSlot), this, [this] { CopyJob(); });
    swapAction_ = edit.addAction(Text(TextMenuSwapJobs), this, [this] { SwapJobs(); });
    clearAction_ = edit.addAction(Text(TextMenuClearSlot), this, [this] { ClearSlot(); });
}

void SlotCommands::AddOverviewActions(OverviewCommands& overview) {
    const std::pair<TextId, void (SlotCommands::*)(int)> commands[] = {
        {TextMenuCopyToSlot, &SlotCommands::CopyJob},
        {TextMenuSwapJobs, &SlotCommands::SwapJobs},
        {TextMenuClearSlot, &SlotCommands::ClearSlot}};
    for (const auto& [text, run] : commands) {
        auto* action = new QAction(Text(text), this);
        connect(action, &QAction::triggered, this, [this, &overview, run = run] {
            if (const int slot = overview.SelectedSlot(); slot >= 0) {
                (this->*run)(slot + 1);
            }
        });
        overview.AddSlotAction(action);
        overviewActions_.push_back(action);
    }
}

void SlotCommands::Sync() {
    // A job file has one slot only; everything else needs a shown job to start from.
    const Workbench::Document* document = bench_.OpenDocument();
    const bool usable = bench_.Session().Panel() != nullptr &&
                        (document == nullptr || document->kind == DocumentKind::Backup);
    for (QAction* action : {copyAction_, swapAction_, clearAction_}) {
        action->setEnabled(usable);
    }
    for (QAction* action : overviewActions_) {
        action->setEnabled(usable);
    }
}

void SlotCommands::CopyJob(int job) {
    AskAndRun(SlotOperation::Copy, job);
}

void SlotCommands::SwapJobs(int job) {
    AskAndRun(SlotOperation::Swap, job);
}

void SlotCommands::ClearSlot(int job) {
    AskAndRun(SlotOperation::Clear, job);
}

void SlotCommands::AskAndRun(SlotOperation operation, int job) {
    // An open editor's value belongs to the job as it is moved.
    const std::uint16_t serial = bench_.Session().Identity().serial;
    frame_.FlushEdits();
    if (bench_.Session().Panel() == nullptr) {
        ask_.Message(Verdict(TextSlotsFailed, {Text(TextNoJobShown), Text(TextNothingWritten)}));
        return;
    }
    if (const Workbench::Document* document = bench_.OpenDocument();
        document != nullptr && document->kind == DocumentKind::Job) {
        return;  // a job file has one slot
    }
    if (bench_.Session().Identity().serial != serial) {
        return;  // another unit answered meanwhile (and was said): its jobs were not meant
    }
    job = job > 0 ? job : bench_.Session().JobIndex() + 1;
    SlotRequest request{operation, job, 0};
    if (operation != SlotOperation::Clear) {
        JobRecord record{};
        if (!ReadSlot(job, record)) {
            ask_.Message(
                Verdict(TextSlotsFailed, {Text(TextUnitDidNotAnswer), Text(TextNothingWritten)}));
            return;
        }
        const bool copy = operation == SlotOperation::Copy;
        const QByteArray name = Utf8(SlotNameText(record));
        request.second = ask_.ChooseOtherSlot(
            Text(copy ? TextMenuCopyToSlot : TextMenuSwapJobs).remove('&').remove(QChar(0x2026)),
            Format(copy ? TextChooseCopySlot : TextChooseSwapSlot, job, name.constData()),
            job % JobCount + 1);
    }
    if (!CheckSlotRequest(request)) {
        return;  // cancelled
    }
    const QString message = Run(request);
    if (!message.isEmpty()) {
        ask_.Message(message);
    }
}

bool SlotCommands::ReadSlot(int job, JobRecord& record) {
    UnitSession& session = bench_.Session();
    if (session.Panel() != nullptr && session.JobIndex() == job - 1) {
        record = session.Panel()->Record();
        return true;
    }
    return static_cast<bool>(session.ReadPageTries(job - 1 + FirstJobPage, record.data()));
}

QString SlotCommands::Run(const SlotRequest& request) {
    WaitState wait(&frame_);
    JobRecord first{};
    JobRecord second{};
    const std::vector<int> read = SlotsRead(request);
    if (!ReadSlot(read[0], first) || (read.size() > 1 && !ReadSlot(read[1], second))) {
        return Verdict(TextSlotsFailed, {Text(TextUnitDidNotAnswer), Text(TextNothingWritten)});
    }
    const std::vector<SlotWrite> writes = PlanSlotWrites(request, first, second);
    std::vector<LoadTarget> targets;
    for (const SlotWrite& write : writes) {
        targets.push_back({write.job, write.before, write.after});
    }
    const LoadChoices choices(targets, bench_.Session().MetricDisplay());
    if (choices.Empty()) {
        return writes.empty()
                   ? QString()
                   : Verdict(TextSlotsChanged, {Format(TextJobAlreadyHeld, writes.front().job)});
    }
    const QByteArray firstName = Utf8(SlotNameText(first));
    const QByteArray secondName = Utf8(SlotNameText(second));
    // By operation: the caption, the question and the button.
    constexpr TextId Texts[][3] = {
        {TextMenuCopyToSlot, TextConfirmCopy, TextButtonCopy},
        {TextMenuSwapJobs, TextConfirmSwap, TextButtonSwap},
        {TextMenuClearSlot, TextConfirmClear, TextButtonClear},
    };
    const TextId* texts = Texts[static_cast<int>(request.operation)];
    // A copy names the slot it replaces first; a clear names its one slot.
    const bool copy = request.operation == SlotOperation::Copy;
    Confirmation question;
    question.caption = Text(texts[0]);
    question.text =
        Format(texts[1], copy ? request.second : request.first,
               (copy ? secondName : firstName).constData(), copy ? request.first : request.second,
               (copy ? firstName : secondName).constData());
    question.accept = Text(texts[2]);
    question.caption.remove('&').remove(QChar(0x2026));
    choices.AddTo(question);
    if (!ask_.Confirm(question)) {
        return {};
    }
    const std::vector<JobRecord> records = choices.Records(question.Ticked());
    const unsigned serial = bench_.Session().Identity().serial;
    const int startTab = frame_.Tabs()->currentIndex();
    bool done = true;
    QStringList lines;
    for (std::size_t i = 0; i < writes.size() && done; ++i) {
        const int job = writes[i].job;
        if (DiffJobs(writes[i].before, records[i], bench_.Session().MetricDisplay()).empty()) {
            continue;  // nothing of this slot was ticked
        }
        // Each slot is written as its tab: read, loaded, written back and read again, with its
        // step in the tab's history.
        frame_.Tabs()->setCurrentIndex(job - 1);
        UnitSession& session = bench_.Session();
        if (session.Identity().serial != serial) {
            // The slots were another unit's: nothing more goes to this one.
            lines << Format(TextOtherUnitChangeLost, unsigned{session.Identity().serial}, job,
                            serial);
            done = false;
            break;
        }
        if (session.Panel() == nullptr || session.JobIndex() != job - 1) {
            lines << Text(TextUnitDidNotAnswer);
            done = false;
            break;
        }
        session.SetJob(records[i], SlotOperationName(request.operation));
        const WriteBackResult result = frame_.WriteBackJob(false);
        const LoadOutcome outcome =
            DescribeLoad(result, job, serial, unsigned{bench_.Session().Identity().serial});
        lines << outcome.lines;
        done = outcome.done;
    }
    if (request.operation == SlotOperation::Swap && done) {
        // Back where the user started: that job changed too.
        frame_.Tabs()->setCurrentIndex(startTab);
    }
    return Verdict(done ? TextSlotsChanged : TextSlotsFailed, lines);
}

}  // namespace z9::qt
