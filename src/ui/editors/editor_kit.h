#pragma once

// The in-place editors on Qt: a number (or short text) field, the same field with spin buttons,
// a drop-down choice list, and the raised frame around the parameter under the mouse. The
// editors know nothing of job bytes: the edit request says what they edit (edit start), they
// store the result in it and report it, and the commit turns it into job bytes.
//
// Reports, as signals of the editor's host (CEditorHost):
//   changed() at each value change while open (the new value is in the request);
//   closed(result) once, after the editor's widget is gone;
// a Tab / Backtab key press is sent to the owner widget when Tab leaves the editor; and the
// host's notice handler hears at once what the editor did to the input instead of the user's
// wish (a number taken to the range, a text line that is full, a character the unit cannot
// store), in words (editing/edit_hint.h).

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>

#include "core/editing/edit_request.h"
#include "core/editing/edit_value.h"

class QToolButton;

namespace z9::qt {

// The rectangle of a panel pixel rectangle (right and bottom are exclusive far edges).
inline QRect ToQRect(const PixelRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Replaces QApplication::beep() for refused characters (tests count beeps); {} restores it.
void SetEditorBeepHandler(std::function<void()> handler);

// Receives an editor's notice (UTF-8), e.g. "Only 20 characters fit in this line".
using EditorNoticeHandler = std::function<void(const std::string&)>;

class CUnitTextValidator;
class CEditorHost;

// The closing machinery the three editors share. An editor stores its result in the request
// once (the first way of closing decides), its widget goes, and then its host emits closed(result),
// exactly once. A widget deleted directly (with its parent) stores and reports nothing: its owner
// and request are being torn down then.
class CEditorBase {
public:
    virtual ~CEditorBase() = default;
    CEditorBase(const CEditorBase&) = delete;
    CEditorBase& operator=(const CEditorBase&) = delete;

    // Stores the result of a close from outside unless one is stored, deletes the widget and
    // then reports the end. Synchronous; only while an editor's own event is being handled
    // further up the stack is the widget hidden at once and deleted from the event loop (the
    // end is still reported before this returns). Does nothing the second time.
    void Destroy();
    // Destroy has begun: the editor counts as gone.
    bool Destroying() const { return destroying_; }
    QWidget* Owner() const { return owner_; }
    CEditRequest* Request() const { return request_; }
    // Who gets the keyboard focus when the editor goes while it has it (default: the owner).
    void SetFocusHeir(QWidget* heir) { heir_ = heir; }
    // Where the editor's notices go; none by default.
    virtual void SetNoticeHandler(EditorNoticeHandler handler) { notice_ = std::move(handler); }
    // The end goes here instead of the host's closed() (a spin editor's own field).
    void SetCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

protected:
    // `host` reports the editor's changes and end (may be null: nobody hears them); `owner`
    // receives Tab and, by default, the focus when the editor goes.
    CEditorBase(QWidget* self, QWidget* owner, CEditorHost* host, CEditRequest* request);

    // Destroy without a stored result: store the ER_CLOSED result.
    virtual void StoreClosedResult() = 0;
    // Destroy, before the widget goes: close the editor's parts.
    virtual void ReleaseParts() {}
    // Enter and Escape: the result is stored; hide now and destroy from the event loop, as
    // the widget is in its own event handler.
    void CloseLater();
    bool Closing() const { return closing_ || destroying_; }
    // The value in the request changed: the host emits changed().
    void NotifyChange() const;
    // Tab and Backtab go to the owner instead of Qt's focus chain; true when `event` was one.
    bool ForwardTab(QEvent* event) const;
    // Passes a notice to the handler; an empty one is not passed.
    void Say(const std::string& notice) const;
    // Counts the editors' event handlers on the stack; Destroy defers the delete under one.
    class EventScope {
    public:
        EventScope();
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;
    };
    // An editor widget's event(): counted as one of its handlers, Tab and Backtab to the owner,
    // every other event to `passOn` (the widget class's own event()).
    template <typename PassOn>
    bool HandleEvent(QEvent* event, PassOn passOn) const {
        const EventScope scope;
        return ForwardTab(event) || passOn();
    }

private:
    void GiveFocusAway();

    QWidget* self_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> heir_;
    QPointer<CEditorHost> host_;
    CEditRequest* request_;
    EditorNoticeHandler notice_;
    std::function<void()> closeHandler_;
    bool closing_ = false;
    bool destroying_ = false;
};

// A single-line field for a number or a short text. Every value rule comes from
// editing/edit_value.h; the field only applies them to keys, focus and the request.
class CNumberEdit : public QLineEdit, public CEditorBase {
    Q_OBJECT
public:
    CNumberEdit(CEditRequest* request, QWidget* owner, CEditorHost* host, QWidget* parent);

    // Reads the text back, rounded in the direction of `delta`, and steps by `delta` (Up, Down,
    // Page Up, Page Down, the wheel and the spin buttons); a step is reported to the owner.
    void StepBy(int delta);
    // Home and End: to the minimum (negative delta) or the maximum, reported even unchanged.
    void StepToEnd(int delta);
    // Page Up and Page Down step by this many steps (stopping at the ends), a wheel notch by one.
    static constexpr int PageSteps = 10;
    static constexpr int WheelNotch = 120;  // angle delta of one notch, in eighths of a degree

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void StoreClosedResult() override;

private:
    bool IsNumber() const;
    std::string FieldText() const;
    void ShowValue();
    void ShowStepped();
    bool FilterTyped(QKeyEvent* event);
    void Finish(bool enter);
    // The read-back of a commit: into the request, saying what it changed.
    EditReadBack TakeTypedNumber();
    void TakeTypedText();
    // The text field refused input (full, or a character the unit cannot store).
    void InputRefused();

    CUnitTextValidator* textValidator_ = nullptr;  // text fields with a value
    int wheelRest_ = 0;                            // wheel turn not yet a whole notch
};

// The spin buttons beside a CSpinContainer's field: a position 0..100 that starts at 50 and
// wraps at the ends; held down the buttons repeat and take longer strides the longer they are
// held.
class CSpinButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr int Lowest = 0;
    static constexpr int Highest = 100;
    static constexpr int Start = 50;

    explicit CSpinButtons(QWidget* parent);
    int Position() const { return position_; }
    // Moves to `position` (limited to the range) and reports it when it changed.
    void SetPosition(int position);

signals:
    void Moved(int position);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Press();
    void Click(int direction);

    QToolButton* up_;
    QToolButton* down_;
    QElapsedTimer held_;
    int position_ = Start;
};

// A CNumberEdit with spin buttons on its right. The field reports its value changes to the
// host itself; when it closes, the container goes with it and reports the end once.
class CSpinContainer : public QWidget, public CEditorBase {
    Q_OBJECT
public:
    CSpinContainer(CEditRequest* request, QWidget* owner, CEditorHost* host, int id,
                   QWidget* parent);
    CNumberEdit* Field() const { return field_; }
    CSpinButtons* Buttons() const { return buttons_; }
    // The spin buttons moved to `position`.
    void SpinMoved(int position);
    // The field's notices go to the same handler.
    void SetNoticeHandler(EditorNoticeHandler handler) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void StoreClosedResult() override;
    void ReleaseParts() override;

private:
    void FieldClosed();

    QPointer<CNumberEdit> field_;
    QPointer<CSpinButtons> buttons_;
    int lastPosition_ = CSpinButtons::Start;
};

// A drop-down list; each choice reaches the owner at once.
class CChoiceList : public QComboBox, public CEditorBase {
    Q_OBJECT
public:
    CChoiceList(CEditRequest* request, QWidget* owner, CEditorHost* host, QWidget* parent);
    int OpeningSelection() const { return opening_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void StoreClosedResult() override;

private:
    void CheckSelection();

    int opening_ = 0;
};

// Opens one editor from a filled request, reports what the editor does and destroys it. One
// host per open edit.
class CEditorHost : public QObject {
    Q_OBJECT
public:
    CEditorHost() = default;
    // Destroys the editor if it is still open (as DestroyEditor).
    ~CEditorHost() override;
    CEditorHost(const CEditorHost&) = delete;
    CEditorHost& operator=(const CEditorHost&) = delete;

    // Where the editors created from now on send their notices.
    void SetNoticeHandler(EditorNoticeHandler handler) { notice_ = std::move(handler); }
    // Creates the editor of kind `request->kind` (EK_EDIT: CNumberEdit,
    // EK_SPINEDIT: CSpinContainer, EK_LIST: CChoiceList) as a child of `parent`, with `owner`
    // receiving Tab, with control id `id` (the widget's object name is "editor<id>"), and shows
    // it. The request must outlive the editor. false, and nothing created, for another kind, a
    // value the kind does not edit (a list edits a choice, a spin field a number, a field a
    // number or a text) or no request.
    bool Create(QWidget* parent, QWidget* owner, int id, CEditRequest* request);
    // Destroys the editor if its widget still exists: the editor stores its result (ER_CLOSED
    // unless one was stored) and closed() has been emitted when this returns. true when there
    // was an open editor.
    bool DestroyEditor();
    // The editor's outer widget (the container for a spin editor); nullptr once it is gone.
    QWidget* Window() const;
    // The widget that should take the keyboard focus (the inner field of a spin editor).
    QWidget* FocusWidget() const;

signals:
    // The editor's value changed; the new value is in the request.
    void changed();
    // The editor is gone; `result` (also in the request) says how it closed.
    void closed(std::uint32_t result);

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
    CEditorBase* editor_ = nullptr;  // valid while window_ is
    EditorNoticeHandler notice_;
};

// The raised 2-pixel ring the panel shows around the parameter under the mouse: the parameter
// rectangle widened to just outside its box (by 4 pixels left and right and 3 above and below at
// 100 %). Transparent for the mouse; never takes the focus.
class CFocusFrame : public QWidget {
public:
    CFocusFrame(const PixelRect& parameter, const PanelMetrics& metrics, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace z9::qt
