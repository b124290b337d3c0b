// Pictures of the conversation page kept in the test output for a look.
#pragma once

#include <cstdio>

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace zenfa::test {

inline void keepChatPicture(const QImage& shot, const QString& name) {
    const QString folder = QString::fromStdString(binPath("../test-output/chat"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(name + ".png");
    ASSERT_TRUE(shot.save(path));
    std::printf("chat picture: %s\n", QDir::cleanPath(path).toStdString().c_str());
}

}  // namespace zenfa::test
