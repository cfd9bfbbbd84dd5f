/*
 * Gives the file-format tests raw byte access to files and a temporary folder to work in, so that
 * they can compare exact content and spot leftovers.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

// Reads and writes whole files as bytes for the file-format tests.
inline std::string readBytes(const QString& fileName) {
    QFile file(fileName);
    // The marker makes a later comparison fail with a readable text instead of passing for an
    // empty file.
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline void writeBytes(const QString& fileName, const std::string& bytes) {
    QFile file(fileName);
    // An ASSERT returns from this function alone; the calling test runs on, though marked as
    // failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << fileName.toStdString();
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList entries() const {
        // Hidden entries are included so that a leftover dot file shows up too.
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
};
