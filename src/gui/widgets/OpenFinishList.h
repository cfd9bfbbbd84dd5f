#pragma once

#include <QFrame>
#include <QString>

#include <cstdint>
#include <vector>

class QLabel;
class QListWidget;

// The open finish times beside the protocol: a heading with their count, seen at a glance, and
// one line per time with the race clock's reading, newest last. A click on a line asks for that
// time to be given to a competitor.
class OpenFinishList : public QFrame {
    Q_OBJECT
public:
    struct Item {
        std::int32_t tick = 0;
        QString clockText;
    };

    explicit OpenFinishList(QWidget* parent = nullptr);

    // The open times, oldest first; the newest is scrolled into sight.
    void showTimes(const std::vector<Item>& items);
    int count() const { return static_cast<int>(items_.size()); }
    QString headingText() const;

signals:
    void timeClicked(std::int32_t tick);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* heading_ = nullptr;
    QListWidget* list_ = nullptr;
    std::vector<Item> items_;
};
