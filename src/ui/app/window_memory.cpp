/*
 * Carries the window's position and, if the user opted in, the display unit from one run to the
 * next through the program settings. The checkable menu action decides whether a later choice of
 * unit is stored, while the restore reads the stored flag itself and so does not need the menu to
 * exist.
 */
#include "ui/app/window_memory.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <algorithm>

#include "ui/app/main_frame.h"
#include "ui/app/messages.h"

namespace z9::qt {

namespace {

constexpr char PlaceKey[] = "windowPlace";
constexpr char RememberUnitKey[] = "rememberDisplayUnit";
constexpr char MetricKey[] = "metricDisplay";

QString Key(const char* key) {
    return QString::fromLatin1(key);
}

}  // namespace

QPoint PlaceWithin(const QRect& frame, const QRect& work) {
    // QRect::right() is left + width - 1, hence the + 1. On a work area from 0 to 1919, an 800
    // wide window at 1500 moves to 1919 + 1 - 800 = 1120. The max keeps the upper bound from
    // falling below the lower, which std::clamp requires, so an oversized window starts at the
    // left edge.
    const int x = std::clamp(frame.left(), work.left(),
                             std::max(work.left(), work.right() + 1 - frame.width()));
    const int y = std::clamp(frame.top(), work.top(),
                             std::max(work.top(), work.bottom() + 1 - frame.height()));
    return {x, y};
}

WindowMemory::WindowMemory(CMainFrame& frame) : CommandSet(frame) {}

void WindowMemory::AddDisplayActions(QMenu& display) {
    rememberUnit_ = display.addAction(Text(TextMenuRememberUnit), this,
                                      [this](bool on) { SetRememberDisplayUnit(on); });
    rememberUnit_->setCheckable(true);
    rememberUnit_->setChecked(ProgramSettings().value(Key(RememberUnitKey), false).toBool());
}

void WindowMemory::Restore() {
    QSettings settings = ProgramSettings();
    // A missing unit reads as metric, so only a stored Imperial with remembering on changes
    // anything.
    if (settings.value(Key(RememberUnitKey), false).toBool() &&
        !settings.value(Key(MetricKey), true).toBool()) {
        frame_.SetMetricDisplay(false);
    }
    const QVariant kept = settings.value(Key(PlaceKey));
    if (!kept.canConvert<QPoint>() || !kept.isValid()) {
        return;
    }
    // Only the top left is stored; the size is the window's present one. The centre picks the
    // screen first, then the corner.
    const QRect last(kept.toPoint(), frame_.frameGeometry().size());
    QScreen* screen = QGuiApplication::screenAt(last.center());
    if (screen == nullptr) {
        screen = QGuiApplication::screenAt(last.topLeft());
    }
    if (screen == nullptr) {
        // The screen it was on is gone: the window comes back on the main one.
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        frame_.move(PlaceWithin(last, screen->availableGeometry()));
    }
}

void WindowMemory::SavePlace() {
    ProgramSettings().setValue(Key(PlaceKey), frame_.frameGeometry().topLeft());
}

void WindowMemory::NoteDisplayUnit(bool metric) {
    if (rememberUnit_ != nullptr && rememberUnit_->isChecked()) {
        ProgramSettings().setValue(Key(MetricKey), metric);
    }
}

void WindowMemory::SetRememberDisplayUnit(bool remember) {
    if (rememberUnit_ != nullptr) {
        // setChecked does not emit triggered, so this does not call the method again.
        rememberUnit_->setChecked(remember);
    }
    QSettings settings = ProgramSettings();
    settings.setValue(Key(RememberUnitKey), remember);
    if (remember) {
        // Stored at once, because NoteDisplayUnit writes only when a unit is chosen later.
        settings.setValue(Key(MetricKey), frame_.Bench().Session().MetricDisplay());
    }
}

}  // namespace z9::qt
