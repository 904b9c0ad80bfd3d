#pragma once

// The panel's own messages, as Qt events. They are posted or sent exactly where the window
// system version posts or sends its messages: the order in which they arrive is part of the
// behaviour (a value applied live reaches the job before the write-back pass reads it).

#include <QEvent>
#include <QtGlobal>

namespace z9::qt {

// Open an editor: wParam 1, lParam the row. Posted by the panel to itself.
inline constexpr QEvent::Type SvBeginEdit = static_cast<QEvent::Type>(QEvent::User + 1025);
// From an editor to its owner: wParam 2 = the value changed (posted, lParam the new raw value
// or list position); wParam 1 = the editor has closed (sent after it is gone, lParam 0).
inline constexpr QEvent::Type SvEditNotify = static_cast<QEvent::Type>(QEvent::User + 1026);
// The job changed: posted to the main window, whose handler is the write-back pass.
inline constexpr QEvent::Type SvDataChanged = static_cast<QEvent::Type>(QEvent::User + 1100);

inline constexpr qintptr EditChanged = 2;
inline constexpr qintptr EditClosed = 1;

class PanelMessage : public QEvent {
public:
    PanelMessage(QEvent::Type type, qintptr wParam, qintptr lParam)
        : QEvent(type), wParam_(wParam), lParam_(lParam) {}
    qintptr WParam() const { return wParam_; }
    qintptr LParam() const { return lParam_; }

private:
    qintptr wParam_;
    qintptr lParam_;
};

}  // namespace z9::qt
