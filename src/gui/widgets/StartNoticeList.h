#pragma once

#include <QFrame>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;

// What the start schedule leaves for the operator, beside the protocol: the open start times (a
// start-gate edge in nobody's window) and the windows that passed without a start, each on a
// line of its own with its buttons, oldest first. Nothing here waits for an answer: the race
// goes on while a line stands.
class StartNoticeList : public QFrame {
    Q_OBJECT
public:
    struct OpenStart {
        std::int32_t tick = 0;
        QString clockText;
    };

    explicit StartNoticeList(QWidget* parent = nullptr);

    // The open start times and the numbers whose window passed, both oldest first.
    void showNotices(const std::vector<OpenStart>& openStarts,
                     const std::vector<std::string>& missed);
    int count() const { return static_cast<int>(openStarts_.size() + missed_.size()); }
    QString headingText() const;
    // The lines' texts, top down.
    QStringList lineTexts() const;
    // The height that shows the heading and up to two lines.
    int wantedHeight() const;

signals:
    // "Zuordnen" on an open start time, or a click on its line.
    void assignClicked(std::int32_t tick);
    // "n. a." and "Nein" on a missed window.
    void confirmClicked(const QString& number);
    void dismissClicked(const QString& number);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addLine(const QString& text, const char* firstName, const QString& firstText,
                 const char* secondName, const QString& secondText,
                 const std::function<void()>& first, const std::function<void()>& second);

    QLabel* heading_ = nullptr;
    QListWidget* list_ = nullptr;
    std::vector<OpenStart> openStarts_;
    std::vector<std::string> missed_;
};
