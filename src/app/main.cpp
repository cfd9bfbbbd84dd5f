#include "app/ApplicationTitle.h"
#include "app/RaceTimerApplication.h"

#include <QMainWindow>

int main(int argc, char** argv) {
    RaceTimerApplication app(argc, argv);
    const QString title = QString::fromStdString(
        ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
    QApplication::setApplicationName(title);
    QMainWindow window;
    window.setWindowTitle(title + QStringLiteral(" 1.2"));
    window.resize(792, 392);
    window.show();
    return QApplication::exec();
}
