#pragma once

// What the main window's status bar says: the unit (or the file, or "Not connected" with a way
// back), the last write, a unit not answering, and, over the panel, the values that have not
// reached the unit; and what a write-back pass brought into the unit or lost.

#include <QString>

#include "core/session/unit_session.h"

class QLabel;
class QPushButton;
class QStatusBar;

namespace z9::qt {

class Asker;
class Workbench;

class StatusLine {
public:
    // The widgets are the window's; the bar holds the first three permanently.
    StatusLine(QStatusBar& bar, Workbench& bench, Asker& ask, QLabel& unitStatus,
               QPushButton& connectButton, QLabel& lastWrite, QLabel& unwrittenBar);

    // The unit is the built-in simulated one.
    void SetDemo(bool demo) { demo_ = demo; }

    // "Unit not answering: reconnecting…", painted at once: the retries and the wait before
    // the connection dialog block the event loop for seconds.
    void ShowTrouble();
    // The connection dialog ended, or a file is worked on: no trouble to say.
    void EndTrouble();
    // Left the connection dialog with Escape: "Not connected" and the way back.
    void ShowNotConnected();
    // The unit or file worked on.
    void UpdateUnit();
    // The bar over the panel and the status of values not written.
    void UpdateUnwritten();
    // The last write: `bytes` to job `job` (1..14), or to the whole unit (0), now.
    void NoteWrite(int job, int bytes);

    // What a pass is judged against afterwards: the job, the unit, the bytes not written yet,
    // and whether the panel differed from the unit.
    struct PassStart {
        int job = 0;
        unsigned serial = 0;
        int unwritten = 0;
        bool changed = false;
    };
    PassStart BeforePass() const;
    // The last write and what the pass brought into the unit or lost; sayOtherUnit: a unit that
    // answered in place of the old one is said in a message.
    void AfterPass(const PassStart& start, const WriteBackResult& result, bool sayOtherUnit);
    // "Another unit (S/N …) answered. …" for the unit connected now, with the note that the
    // old unit's undo steps were cleared when they just were.
    QString OtherUnitAnswered();

    QLabel* UnitStatus() { return &unitStatus_; }
    QLabel* LastWriteStatus() { return &lastWrite_; }
    QLabel* UnwrittenBar() { return &unwrittenBar_; }
    QPushButton* ConnectButton() { return &connectButton_; }

private:
    // `text`, with a note that the old unit's undo steps were cleared when they just were.
    QString WithHistoryNote(const QString& text);

    QStatusBar& bar_;
    Workbench& bench_;
    Asker& ask_;
    QLabel& unitStatus_;
    QPushButton& connectButton_;
    QLabel& lastWrite_;
    QLabel& unwrittenBar_;
    bool troubleShown_ = false;
    bool documentShown_ = false;
    bool demo_ = false;
};

}  // namespace z9::qt
