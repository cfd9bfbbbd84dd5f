/*
 * Runs the writers of fixed-name files against symbolic links lying under those names and checks
 * both sides of the link. The fixture works inside one temporary folder and puts the link targets
 * in a second, so a listing of each shows a stray file or a changed target. The autosave and the
 * report must refuse with a message, while keeping an old autosave must move on to the next free
 * name.
 */
#include "base/files/AtomicFileWriter.h"

#include "ExampleProtocol.h"
#include "FileTestUtil.h"
#include "base/files/TimeStampName.h"
#include "reports/HtmlReport.h"
#include "reports/ProtocolFile.h"
#include "support/CurrentDirScope.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The files the program writes under a fixed name into the current folder (the autosave, the
// report, the names an old autosave is kept under) may find a symbolic link there that someone
// else put in place: it is never written through.
namespace {
const std::string kOld = "the link's target\r\n";

class FixedNameLinkTest : public TempDirTest {
protected:
    // The base has to set up its folder first, since the current folder is switched to it; the
    // writers under test use bare file names.
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(outside.isValid());
        inDir = std::make_unique<CurrentDirScope>(dir.path());
    }
    // A link that points nowhere is listed too.
    QStringList here() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    QString elsewhere(const QString& name) const { return outside.filePath(name); }
    QStringList elsewhereEntries() const {
        return QDir(outside.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Declared before inDir and therefore destroyed after it: the current-folder scope ends before
    // either temporary folder goes.
    QTemporaryDir outside;
    std::unique_ptr<CurrentDirScope> inDir;
};
} // namespace

TEST_F(FixedNameLinkTest, TheAutosaveAndTheReportRefuseALinkAndLeaveItsTargetAlone) {
    ExampleRace race;
    using Output = std::function<std::optional<ErrorBoxMessage>()>;
    struct Written {
        const char* what;
        QString name;
        // Returns the error box of the refused write; an empty result would mean that it went
        // through.
        Output write;
    };
    const Written outputs[] = {
        {"autosave", autosaveFileName("T"), [&] { return autosaveProtocol(race.table, {}, "T"); }},
        {"report", htmlReportFileName("T"),
         [&] { return writeHtmlReportRefusingLinks(race.table, "T", htmlReportFileName("T")); }},
    };
    struct Target {
        const char* what;
        QString name;
        // Lays the target out where the link points.
        std::function<void(const QString&)> make;
    };
    const Target targets[] = {
        {"an existing file", "target.txt", [](const QString& t) { writeBytes(t, kOld); }},
        {"nothing (a dangling link)", "missing.txt", [](const QString&) {}},
        {"a folder", "folder",
         [](const QString& t) {
             // A failed assertion in here leaves just this lambda, not the test.
             ASSERT_TRUE(QDir().mkpath(t));
             writeBytes(t + "/inside.txt", kOld);
         }},
    };
    for (const Written& out : outputs) {
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(out.what) + " over a link to " + target.what);
            // Starts each round with an empty target folder, so that the listing taken below holds
            // this round's target and nothing else.
            QDir(outside.path()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(outside.path()));
            const QString to = elsewhere(target.name);
            target.make(to);
            // Taken after the target is made and before the write. For the dangling link it is
            // empty, so a file created through the link would show.
            const QStringList before = elsewhereEntries();
            ASSERT_TRUE(QFile::link(to, out.name));

            const std::optional<ErrorBoxMessage> box = out.write();

            ASSERT_TRUE(box.has_value());
            EXPECT_EQ(*box, symbolicLinkRefusedMessage(out.name));
            // Searching backwards from position 0 can match only at the start, so this checks how
            // the text begins.
            EXPECT_EQ(box->text.rfind("Die Datei ist eine symbolische Verknüpfung", 0), 0u);
            EXPECT_NE(box->text.find(out.name.toStdString()), std::string::npos);
            EXPECT_EQ(QFileInfo(out.name).symLinkTarget(), to) << "the link stays as it was";
            EXPECT_EQ(here(), QStringList{out.name}) << "nothing beside it, nothing moved";
            EXPECT_EQ(elsewhereEntries(), before);
            // QFileInfo follows links and paths to what is there; for the dangling link neither
            // branch runs, and the listing above is the check.
            if (QFileInfo(to).isFile()) {
                EXPECT_EQ(readBytes(to), kOld);
            }
            if (QFileInfo(to).isDir()) {
                EXPECT_EQ(readBytes(to + "/inside.txt"), kOld);
            }
            // Removes the link and not its target. QFile::link does not replace an existing name,
            // so the next round needs it free.
            ASSERT_TRUE(QFile::remove(out.name));
        }
    }
}

// The old autosave is kept under a dated name; a link already under that name counts as taken
// and is passed over, as an older copy is.
TEST_F(FixedNameLinkTest, AnOldAutosaveIsNeverKeptThroughALink) {
    const QString name = autosaveFileName("T");
    writeBytes(name, kOld);
    // Built from the old file's own modification time, so the test knows the dated name before
    // keepOldAutosave picks it.
    const std::string stamp = timeStampName(QFileInfo(name).lastModified().toLocalTime());
    const QString first = QString::fromStdString("T-" + stamp + ".txt");
    const QString missing = elsewhere("missing.txt");
    // The link dangles on purpose: a plain existence check follows it, finds nothing and would
    // call the name free.
    ASSERT_TRUE(QFile::link(missing, first));

    const std::optional<QString> kept = keepOldAutosave(name, "new", "T");

    ASSERT_TRUE(kept.has_value());
    // The first dated name is taken by the link, so the copy gets the suffix "-2".
    EXPECT_EQ(QFileInfo(*kept).fileName(), QString::fromStdString("T-" + stamp + "-2.txt"));
    EXPECT_EQ(readBytes(*kept), kOld);
    EXPECT_FALSE(QFileInfo::exists(missing)) << "the link's target was not made";
    EXPECT_TRUE(elsewhereEntries().isEmpty());
    EXPECT_EQ(QFileInfo(first).symLinkTarget(), missing);
}
