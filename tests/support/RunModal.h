#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

// Runs action inside a dialog's modal loop, once the dialog is active, and returns the dialog's
// result. A dialog that never becomes active is a failure and is closed.
template <class Dialog> int runModal(Dialog& dlg, std::function<void()> action) {
    QTimer::singleShot(0, &dlg, [&dlg, action] {
        if (!QTest::qWaitForWindowActive(&dlg) || !QApplication::focusWidget()) {
            ADD_FAILURE() << "the dialog did not become active";
            dlg.reject();
            return;
        }
        action();
    });
    return dlg.showModal();
}
