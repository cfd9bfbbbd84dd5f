/*
 * Runs findHelpFile on small file trees built in a temporary folder and compares the path it
 * returns with the expected one. Each case lists the files to create, the program's path and the
 * manual it should get, as paths below a prefix of its own, so no case sees another's files. The
 * program itself is not created: the lookup has just its path to go by.
 */
#include "gui/HelpFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HelpCase {
    const char* name;
    std::vector<const char*> files; // below the prefix
    const char* program;            // below the prefix
    const char* found;              // below the prefix
};

} // namespace

// The manual beside the program wins (a build folder, a copy with its manual); an installed
// program finds it among its data; with neither, the path beside the program is named.
TEST(HelpFile, BesideTheProgramElseAmongItsData) {
    const std::vector<HelpCase> cases{
        {"beside only", {"bin/racetimer-hilfe.html"}, "bin/racetimer", "bin/racetimer-hilfe.html"},
        {"installed only",
         {"share/racetimer/racetimer-hilfe.html"},
         "bin/racetimer",
         "share/racetimer/racetimer-hilfe.html"},
        {"both",
         {"bin/racetimer-hilfe.html", "share/racetimer/racetimer-hilfe.html"},
         "bin/racetimer",
         "bin/racetimer-hilfe.html"},
        {"neither", {}, "bin/racetimer", "bin/racetimer-hilfe.html"},
        {"named after the copy's title",
         {"share/racetimer/racetimer-hilfe.html", "share/racetimer/lauf-hilfe.html"},
         "bin/lauf",
         "share/racetimer/lauf-hilfe.html"},
        {"another title's manual is not taken",
         {"share/racetimer/racetimer-hilfe.html"},
         "bin/lauf",
         "bin/lauf-hilfe.html"},
        {"a folder of that name is no manual",
         {"share/racetimer/racetimer-hilfe.html/x"},
         "bin/racetimer",
         "bin/racetimer-hilfe.html"},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir prefix;
        ASSERT_TRUE(prefix.isValid());
        const QDir root(prefix.path());
        // Made even when a case puts nothing into it: in "neither" the expected path still lies
        // below bin.
        ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
        for (const char* file : c.files) {
            const QString path = root.filePath(QString::fromUtf8(file));
            // What precedes the last part of the path becomes folders: for racetimer-hilfe.html/x
            // the manual's own name becomes a folder holding a file x.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        const QString found = findHelpFile(root.filePath(QString::fromUtf8(c.program)));
        // Both sides are cleaned, so a result spelled with ".." on its way to share still matches.
        EXPECT_EQ(QDir::cleanPath(found),
                  QDir::cleanPath(
                      QFileInfo(root.filePath(QString::fromUtf8(c.found))).absoluteFilePath()))
            << found.toStdString();
    }
}
