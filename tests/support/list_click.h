#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QTest>

namespace z9::test {

// Points at item `index` of the open drop-down of `list` and clicks it, as a user's hand does.
inline void ClickListItem(QComboBox* list, int index) {
    QAbstractItemView* view = list->view();
    QWidget* viewport = view->viewport();
    const QPoint item = view->visualRect(view->model()->index(index, 0)).center();
    QTest::mouseMove(viewport, item);
#ifdef Q_OS_WIN
    // There QTest::mouseMove only sets the cursor and the system's move message comes later:
    // the drop-down would take the click for the end of the one that opened it.
    QMouseEvent move(QEvent::MouseMove, item, viewport->mapToGlobal(item), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
#endif
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, item);
}

}  // namespace z9::test
