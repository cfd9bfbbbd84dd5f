#pragma once

#include <QLabel>

// The heading of a list of what waits for the operator (open finish times, open start times,
// missed start windows): bold, red on yellow, so that it does not go unseen.
inline QLabel* makeNoticeHeading(const QString& objectName, QWidget* parent) {
    auto* heading = new QLabel(parent);
    heading->setObjectName(objectName);
    heading->setAlignment(Qt::AlignCenter);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(14);
    heading->setFont(bold);
    heading->setStyleSheet(QStringLiteral("QLabel { background: #ffff00; color: #c00000; }"));
    return heading;
}
