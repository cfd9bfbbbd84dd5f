#include "recovery/RecoveryStore.h"
#include "base/WholeFile.h"
#include "base/files/AtomicFileWriter.h"
#include "reports/FileTestUtil.h"
#include "reports/ProtocolFile.h"
#include "support/FileModes.h"
#include "support/SpecialFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
RecoverySnapshot snapshot(int row) {
    ProtocolTable table;
    table.setCell(ProtocolTable::kColNumber, 1, std::to_string(row));
    return takeRecoverySnapshot(table, {},
                                {.bootId = "boot",
                                 .race = {true, row, true, false},
                                 .canSort = false,
                                 .currentRow = 1,
                                 .openFinish = {},
                                 .participants = {}});
}

// A writer that records every write and can hold the worker inside a write until released.
class GatedWriter {
public:
    // The returned function keeps a pointer to this gate, so the gate must outlive the store that
    // uses it; declare it before the store.
    RecoveryStore::Writer writer() {
        return [this](const QString& name, std::string_view bytes) {
            std::unique_lock<std::mutex> lock(mutex);
            // Copies the bytes, because the view need not stay valid after the call, and records
            // them before waiting so that a held write is already visible to the test.
            writes.emplace_back(bytes);
            ++entered;
            changed.notify_all();
            // The wait gives up the mutex while the gate is closed; otherwise setClosed could
            // never get in to open it.
            changed.wait(lock, [this] { return !closed; });
            // The disk write runs without the mutex, so the test thread can still use the gate
            // meanwhile.
            lock.unlock();
            return writeFileAtomically(name, bytes);
        };
    }
    // Returns once the n-th write since construction has begun; its bytes may not be on the disk
    // yet.
    void waitForWrites(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return entered >= n; });
    }
    void setClosed(bool c) {
        const std::lock_guard<std::mutex> guard(mutex);
        closed = c;
        // Wakes all waiters because held writes and waitForWrites share one condition variable.
        changed.notify_all();
    }
    std::vector<std::string> written() {
        const std::lock_guard<std::mutex> guard(mutex);
        return writes;
    }

    // Guards closed, entered and writes, which the worker and the test thread both use.
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    int entered = 0;
    std::vector<std::string> writes;
};

class RecoveryStoreTest : public TempDirTest {
protected:
    // Two levels below the temporary folder, neither of them made in advance, so the first save
    // has to create both.
    QString folder() const { return path(QStringLiteral("data/racetimer")); }
    QString file() const { return folder() + QStringLiteral("/T.recovery"); }
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would show
    // up.
    QStringList folderEntries() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }
};
} // namespace

TEST_F(RecoveryStoreTest, WritesTheNewestSnapshotAndReplacesTheFileWhole) {
    RecoveryStore store(folder(), "T");
    EXPECT_EQ(store.fileName(), file());
    EXPECT_FALSE(store.exists());
    store.save(snapshot(1));
    store.waitUntilWritten();
    EXPECT_EQ(readBytes(file()), recoveryFileBytes(snapshot(1))) << "folder made on the way";
    store.save(snapshot(22));
    store.waitUntilWritten();
    ASSERT_TRUE(store.exists());
    EXPECT_EQ(*store.read(), recoveryFileBytes(snapshot(22)));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("T.recovery")}) << "no temporary left";
}

TEST_F(RecoveryStoreTest, AFolderThatCannotBeMadeFailsTheWriteWithoutHarm) {
    writeBytes(path(QStringLiteral("data")), "a file where the folder should be");
    RecoveryStore store(folder(), "T");
    std::atomic<int> failures{0};
    store.setWriteListener([&](bool ok) { failures += ok ? 0 : 1; });
    EXPECT_EQ(store.lock(), RecoveryStore::LockResult::Failed);
    store.save(snapshot(1));
    store.waitUntilWritten();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(readBytes(path(QStringLiteral("data"))), "a file where the folder should be");
}

TEST_F(RecoveryStoreTest, AFileInTheWayOfTheRecoveryFileIsNotReplacedByHalfAWrite) {
    // Unlike a missing folder, this obstacle sits at the target itself, so the write can fail only
    // when the file is to be put in place.
    QDir().mkpath(file()); // a folder by the file's name cannot be replaced
    RecoveryStore store(folder(), "T");
    std::atomic<int> failures{0};
    store.setWriteListener([&](bool ok) { failures += ok ? 0 : 1; });
    store.save(snapshot(1));
    store.waitUntilWritten();
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(QFileInfo(file()).isDir());
    QDir(file()).removeRecursively();
    store.save(snapshot(2));
    store.waitUntilWritten();
    // Still 1: the second save succeeded, so an earlier failure does not stop later writes.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(readBytes(file()), recoveryFileBytes(snapshot(2)));
}

// The file is read at start-up, before the window is there to be blocked or ended.
TEST_F(RecoveryStoreTest, ReadRefusesAFifoAndAFileTooLargeToBeARecoveryFile) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    RecoveryStore store(folder(), "T");
    // Opening a FIFO for reading normally blocks until a writer comes, hence the guarded call
    // below.
    makeFifo(file());
    EXPECT_EQ(readWithoutHanging(file(), [&] { return store.read(); }), std::nullopt);
    ASSERT_TRUE(QFile::remove(file()));
    // One byte over the limit; being sparse, the file takes up hardly any disk space.
    makeSparseFile(file(), kWholeFileLimit + 1);
    EXPECT_EQ(store.read(), std::nullopt);
}

TEST_F(RecoveryStoreTest, RemoveDropsWhatWaitsAndWaitsForTheRunningWrite) {
    GatedWriter gate;
    gate.setClosed(true);
    RecoveryStore store(folder(), "T", gate.writer());
    store.save(snapshot(1));
    gate.waitForWrites(1);
    store.save(snapshot(2));
    ASSERT_TRUE(store.snapshotWaiting());
    std::atomic<bool> removed{false};
    std::thread remover([&] { removed = store.remove(std::chrono::seconds(30)); });
    while (store.snapshotWaiting())
        std::this_thread::yield();
    gate.setClosed(false);
    remover.join();
    EXPECT_TRUE(removed);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(gate.written().size(), 1u) << "the waiting snapshot was dropped";
    EXPECT_TRUE(store.remove(std::chrono::seconds(30))) << "nothing there is removed too";
}

// A disk that hangs in the last write must not hold the program's end: the removal gives up
// after its bound and leaves the file to the write, so the next start offers it again rather
// than lose it.
TEST_F(RecoveryStoreTest, RemoveAndTheLastWaitGiveUpOnAWriteThatHangs) {
    GatedWriter gate;
    gate.setClosed(true);
    RecoveryStore store(folder(), "T", gate.writer());
    store.save(snapshot(1));
    gate.waitForWrites(1);
    store.save(snapshot(2));
    EXPECT_FALSE(store.waitUntilWritten(std::chrono::milliseconds(50)));
    EXPECT_FALSE(store.remove(std::chrono::milliseconds(50)));
    EXPECT_FALSE(store.snapshotWaiting()) << "what waited is dropped all the same";
    gate.setClosed(false);
    EXPECT_TRUE(store.waitUntilWritten(std::chrono::seconds(30)));
    EXPECT_TRUE(QFile::exists(file())) << "the write that hung ends as it began";
    EXPECT_EQ(gate.written().size(), 1u);
    EXPECT_TRUE(store.remove(std::chrono::seconds(30)));
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(RecoveryStoreTest, KeepAsideUsesADatedNameAndNeverReplacesAnOlderCopy) {
    RecoveryStore store(folder(), "T");
    // The name stops at the minute without rounding: 07:05:59 becomes 07-05. The second copy of
    // that minute gets -2.
    const QDateTime when(QDate(2026, 12, 14), QTime(7, 5, 59));
    store.save(snapshot(1));
    store.waitUntilWritten();
    const auto first = store.keepAside(when);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, folder() + QStringLiteral("/T-2026-12-14-07-05.recovery"));
    EXPECT_FALSE(store.exists());
    store.save(snapshot(2));
    store.waitUntilWritten();
    const auto second = store.keepAside(when);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, folder() + QStringLiteral("/T-2026-12-14-07-05-2.recovery"));
    EXPECT_EQ(readBytes(*first), recoveryFileBytes(snapshot(1)));
    EXPECT_EQ(readBytes(*second), recoveryFileBytes(snapshot(2)));
    EXPECT_FALSE(store.keepAside(when)) << "no file, nothing to keep";
}

// A symbolic link under the dated name, one pointing nowhere too, counts as taken: the file is
// never renamed (or copied) through it.
TEST_F(RecoveryStoreTest, KeepAsidePassesOverALinkUnderTheDatedName) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString missing = outside.filePath(QStringLiteral("missing.recovery"));
    RecoveryStore store(folder(), "T");
    store.save(snapshot(1));
    store.waitUntilWritten();
    const QString dated = folder() + QStringLiteral("/T-2026-12-14-07-05.recovery");
    // Makes a dangling link at the dated name. A plain existence check follows links and would
    // call this name free.
    ASSERT_TRUE(QFile::link(missing, dated));

    const auto kept = store.keepAside(QDateTime(QDate(2026, 12, 14), QTime(7, 5)));

    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, folder() + QStringLiteral("/T-2026-12-14-07-05-2.recovery"));
    EXPECT_EQ(readBytes(*kept), recoveryFileBytes(snapshot(1)));
    EXPECT_FALSE(QFileInfo::exists(missing)) << "the link's target was not made";
    EXPECT_EQ(QFileInfo(dated).symLinkTarget(), missing);
}

TEST_F(RecoveryStoreTest, ASecondRunningCopyDoesNotGetTheLock) {
    // Held by pointer so that the test can destroy the store, and with it the lock, before the
    // second store tries again.
    auto first = std::make_unique<RecoveryStore>(folder(), "T");
    EXPECT_EQ(first->lock(), RecoveryStore::LockResult::Locked);
    RecoveryStore second(folder(), "T");
    EXPECT_EQ(second.lock(), RecoveryStore::LockResult::HeldElsewhere);
    RecoveryStore otherTitle(folder(), "U");
    EXPECT_EQ(otherTitle.lock(), RecoveryStore::LockResult::Locked);
    first.reset();
    EXPECT_EQ(second.lock(), RecoveryStore::LockResult::Locked);
}

TEST_F(RecoveryStoreTest, ALockFileLeftBehindNeverKeepsTheLock) {
    // What a killed process or a power cut leaves: an empty file (killed while making it) or one
    // naming a process id that is running now (a later boot gave it to another program).
    QDir().mkpath(folder());
    // The process id is this test's own and so surely running, yet the lock is granted: neither
    // the file's presence nor its content decides. Each store ends with its pass, which frees the
    // lock for the next.
    for (const std::string& content :
         {std::string(), std::to_string(QCoreApplication::applicationPid()) + "\nracetimer\n"}) {
        writeBytes(file() + QStringLiteral(".lock"), content);
        RecoveryStore store(folder(), "T");
        EXPECT_EQ(store.lock(), RecoveryStore::LockResult::Locked) << "content: " << content;
    }
}

TEST_F(RecoveryStoreTest, AProgramStartedWhileLockedDoesNotKeepTheLock) {
    auto first = std::make_unique<RecoveryStore>(folder(), "T");
    ASSERT_EQ(first->lock(), RecoveryStore::LockResult::Locked);
    // As an office program started for an export and left open for the operator.
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    // The child is still running here. Had it inherited the open lock handle, the lock could
    // outlive the store that took it.
    first.reset();
    RecoveryStore next(folder(), "T");
    EXPECT_EQ(next.lock(), RecoveryStore::LockResult::Locked);
    child.kill();
    child.waitForFinished();
}

TEST_F(RecoveryStoreTest, TheDataFolderFollowsXdgDataHome) {
    // A null result means the variable was unset, which differs from set but empty. The
    // environment belongs to the whole process, so the old state is put back for later tests.
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    EXPECT_EQ(RecoveryStore::userDataDir(), dir.path());
    EXPECT_EQ(RecoveryStore::folderIn(dir.path()), dir.path() + QStringLiteral("/racetimer"));
    if (before.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", before);
}

namespace {
// A disk that refuses the recovery file's writes while it is full, and records every try.
class FullDisk {
public:
    RecoveryStore::Writer writer() {
        return [this](const QString& name, std::string_view bytes) {
            {
                const std::lock_guard<std::mutex> guard(mutex_);
                tried_.emplace_back(bytes);
                changed_.notify_all();
                if (full_)
                    return false;
            }
            return writeFileAtomically(name, bytes);
        };
    }
    void setFull(bool full) {
        const std::lock_guard<std::mutex> guard(mutex_);
        full_ = full;
    }
    // The time limit only keeps a store that never tries again from hanging the test run.
    bool waitForTries(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return tried_.size() >= n; });
    }
    std::vector<std::string> tried() {
        const std::lock_guard<std::mutex> guard(mutex_);
        return tried_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool full_ = true;
    std::vector<std::string> tried_;
};
} // namespace

// A write that failed on a full disk is tried again on its own, once the disk has room: the file
// catches up with the newest snapshot without a next command. A snapshot that comes meanwhile is
// tried at once in place of the failed one, which is never written after it.
TEST_F(RecoveryStoreTest, AFailedSnapshotIsTriedAgainUntilTheFileHasCaughtUp) {
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "a newer snapshot came while the disk was full" : "no newer one");
        QFile::remove(file());
        FullDisk disk;
        RecoveryStore store(folder(), "T", disk.writer());
        std::mutex heardMutex;
        std::vector<bool> heard;
        store.setWriteListener([&](bool ok) {
            const std::lock_guard<std::mutex> guard(heardMutex);
            heard.push_back(ok);
        });
        store.save(snapshot(35));
        ASSERT_TRUE(disk.waitForTries(1));
        store.waitUntilWritten();
        EXPECT_FALSE(store.upToDate());
        EXPECT_TRUE(store.snapshotWaiting()) << "kept for the retry";
        if (newer) {
            store.save(snapshot(150));
            ASSERT_TRUE(disk.waitForTries(2)) << "tried at once, not after the pause";
            EXPECT_EQ(disk.tried()[1], recoveryFileBytes(snapshot(150)));
        }
        disk.setFull(false);
        const std::size_t tries = disk.tried().size();
        ASSERT_TRUE(disk.waitForTries(tries + 1)) << "no retry without a new snapshot";
        store.waitUntilWritten();
        EXPECT_EQ(readBytes(file()), recoveryFileBytes(snapshot(newer ? 150 : 35)));
        EXPECT_TRUE(store.upToDate());
        EXPECT_FALSE(store.snapshotWaiting());
        const std::lock_guard<std::mutex> guard(heardMutex);
        ASSERT_FALSE(heard.empty());
        EXPECT_FALSE(heard.front());
        EXPECT_TRUE(heard.back()) << "the caption hears that the file is written again";
    }
}

// Names of the competitors are nobody else's business: the file is for its owner only, also
// when the mask of new files would open it to all and when it replaces a file open to all, and
// so are the folders made for it and its lock. A folder that was there keeps its mode.
TEST_F(RecoveryStoreTest, TheFileAndTheFoldersMadeForItAreForTheOwnerOnly) {
    const ScopedUmask openToAll(0);
    {
        RecoveryStore store(folder(), "T");
        ASSERT_EQ(store.lock(), RecoveryStore::LockResult::Locked);
        store.save(snapshot(1));
        store.waitUntilWritten();
        ASSERT_TRUE(store.upToDate());
    }
    EXPECT_EQ(modeOf(file()), 0600);
    EXPECT_EQ(modeOf(file() + QStringLiteral(".lock")), 0600);
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(path(QStringLiteral("data"))), 0700) << "each folder made on the way";

    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    RecoveryStore store(folder(), "T");
    store.save(snapshot(2));
    store.waitUntilWritten();
    EXPECT_EQ(readBytes(file()), recoveryFileBytes(snapshot(2)));
    EXPECT_EQ(modeOf(file()), 0600) << "the file that replaced the open one";
    EXPECT_EQ(modeOf(folder()), 0755);
}
