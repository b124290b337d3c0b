// A line of the conversation between its rows, told by the program rather
// than written by anyone: a session heal, the post-quantum restart, the wait
// for the contact's update. A small icon and a centred, wrapping text in the
// second text colour on a soft pill.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

namespace zenfa::kit {

enum class ThreadLineIcon { shield, devices, lock, update };

int threadLineHeight(const QString& text, int rowWidth);
void paintThreadLine(QPainter& p, const QRect& row, ThreadLineIcon icon, const QString& text);

}  // namespace zenfa::kit
