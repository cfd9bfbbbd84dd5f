#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// "Zielzeit zuordnen": one open finish time and the number of the competitor it goes to. Enter
// (Zuordnen) hands the number to the assign call; a refusal's text shows in the dialog, which
// stays open. "Verwerfen" drops the time as a false trigger; Esc (Abbrechen) keeps it open. As
// "Startzeit zuordnen" it does the same with an open start time.
class AssignFinishDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAssigned = 1;
    static constexpr int kDiscarded = 2;
    static constexpr int kKept = 0;

    // The same dialog gives an open start time to a waiting competitor: "Startzeit zuordnen".
    enum class Kind { Finish, Start };
    explicit AssignFinishDialog(QWidget* parent = nullptr, Kind kind = Kind::Finish);

    // The race clock's reading at the open time, with how many are open.
    void setTime(const QString& clockText, int position, int openCount);
    // The number box, already holding the expected finisher.
    void setNumber(const QString& number);
    // Gives the time to the number; returns the reason it refused, empty when done.
    void setAssign(std::function<std::string(const std::string&)> assign) {
        assign_ = std::move(assign);
    }
    void setDiscard(std::function<void()> discard) { discard_ = std::move(discard); }
    // Who the typed number is (his name and category), shown below it as it is typed; empty for
    // a number nobody has. Without it nothing shows there.
    void setRiderOf(std::function<QString(const std::string&)> riderOf);
    int showModal();

    QLabel* timeLabel = nullptr;
    QLineEdit* numberEdit = nullptr;
    QLabel* riderLabel = nullptr;
    QLabel* messageLabel = nullptr;
    QPushButton* assignButton = nullptr;
    QPushButton* discardButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    void assign();
    void showRider();

    std::function<std::string(const std::string&)> assign_;
    std::function<void()> discard_;
    std::function<QString(const std::string&)> riderOf_;
    Kind kind_;
};
