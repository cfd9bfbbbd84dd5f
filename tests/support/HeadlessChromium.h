#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Debian's Chromium, headless, driven over its DevTools protocol: a page to open, script to
// evaluate in it, screenshots. A profile of its own in a temporary folder; the browser and all
// its processes end with the object. Every call waits at most its guard (in ms), which only
// keeps a broken browser from hanging the test run. The calls run the caller's event loop while
// they wait, so the test's own objects go on working.
class HeadlessChromium {
public:
    HeadlessChromium();
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // The browser's program; empty where it is not installed (the test then skips itself).
    static QString executable();

    // Starts the browser and attaches to a blank page of its own, with these switches beside its
    // own. False with error() on failure.
    bool start(int guardMs = 60000, const QStringList& extraArguments = {});
    // Loads the URL and waits for its load event. False with error() when the load failed.
    bool open(const QString& url, int guardMs = 30000);
    // The value of a JavaScript expression in the page (a promise is awaited); nothing with
    // error() when it threw or the browser did not answer.
    std::optional<QJsonValue> evaluate(const QString& expression, int guardMs = 10000);
    // Evaluates the expression until it is true; false when the guard ran out first.
    bool waitUntil(const QString& expression, int guardMs = 10000);
    // The page's viewport in CSS pixels; mobile makes the page's viewport meta count, as a
    // phone does.
    bool setViewport(int width, int height, bool mobile);
    // A PNG of the viewport; empty with error() on failure.
    QByteArray screenshot(int guardMs = 20000);

    // The browser's process, also the id of the process group of all its processes.
    qint64 processId() const;

    QString error() const;
    // What the page reported since the last open(): uncaught exceptions, console errors and the
    // browser's own errors (a refused script or style, a failed load).
    QStringList problems() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
