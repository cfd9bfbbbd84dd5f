#include "base/RaceTimerError.h"
#include "gui/widgets/ProtocolGrid.h"
#include "support/ApplicationErrorsTo.h"
#include "support/RecordingErrorReport.h"
#include "timing/ProtocolTable.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// A handler's error is reported where Qt called the handler: unwound through Qt's event and
// widget code it would skip Qt's clean-up (found by the sanitizer build as leaks).
namespace {
class ErrorBoundary : public ::testing::Test {
protected:
    RecordingErrorReport report;
    ApplicationErrorsTo appErrors{report};
    std::vector<std::string>& errors = report.texts;
};

// The grid's event handlers, callable without Qt's event delivery (and so without the
// application's last-resort catch around it).
class OpenGrid : public ProtocolGrid {
public:
    using ProtocolGrid::mousePressEvent;
    using ProtocolGrid::ProtocolGrid;
};
} // namespace

TEST_F(ErrorBoundary, WrappedHandlerReportsItsErrorAndLetsOthersThrough) {
    auto failing = reportingErrors(report, [] { throw RaceTimerError("kaputt"); });
    EXPECT_NO_THROW(failing());
    EXPECT_EQ(errors, std::vector<std::string>{"kaputt."});

    // Only the program's own error is a report; anything else is a fault that must surface.
    auto faulty = reportingErrors(report, [] { throw std::logic_error("bug"); });
    EXPECT_THROW(faulty(), std::logic_error);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ErrorBoundary, ConnectedHandlersGetTheSignalArgumentsTheyTakeAndKeepWorking) {
    QPushButton button;
    button.resize(80, 25);
    int clicks = 0;
    // clicked(bool) to a handler without arguments.
    QObject::connect(&button, &QPushButton::clicked, &button, reportingErrors(report, [&] {
        ++clicks;
        throw RaceTimerError("Klick " + std::to_string(clicks));
    }));
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(errors, (std::vector<std::string>{"Klick 1.", "Klick 2."}));
    EXPECT_FALSE(button.isDown());

    QSpinBox box;
    std::vector<int> values;
    QObject::connect(&box, &QSpinBox::valueChanged, &box, reportingErrors(report, [&](int v) {
        values.push_back(v);
        if (v == 3)
            throw RaceTimerError("drei");
    }));
    box.setValue(3);
    box.setValue(4);
    EXPECT_EQ(values, (std::vector<int>{3, 4}));
    EXPECT_EQ(errors.back(), "drei.");
}

TEST_F(ErrorBoundary, GridReportsAFailedRowSelectionAndShowsTheCurrentRowAgain) {
    ProtocolTable table;
    table.setRowCount(4);
    QObject::connect(&table, &ProtocolTable::rowSelected, [](int row) {
        if (row == 3)
            throw RaceTimerError("Zeile 3");
    });
    OpenGrid grid(table, report);
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    const QPoint onRow3 =
        grid.visualRect(grid.model()->index(2, ProtocolTable::kColNumber)).center();
    QMouseEvent press(QEvent::MouseButtonPress, onRow3, grid.viewport()->mapToGlobal(onRow3),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_NO_THROW(grid.mousePressEvent(&press));
    EXPECT_EQ(errors, std::vector<std::string>{"Zeile 3."});
    EXPECT_EQ(table.currentRow(), 1);
    EXPECT_EQ(grid.currentIndex().row() + 1, 1);

    const QPoint onRow2 =
        grid.visualRect(grid.model()->index(1, ProtocolTable::kColNumber)).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, onRow2);
    EXPECT_EQ(table.currentRow(), 2);
    EXPECT_EQ(errors.size(), 1u);
}
