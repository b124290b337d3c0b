// A page that shows every control of the kit, for screenshots and reference
// renders in every theme.
#pragma once

#include <QWidget>

namespace zenfa::test {

// The whole gallery; rebuild it after a palette or accent change.
QWidget* makeGallery();
// A compact strip of the main controls (reference images per theme and accent).
QWidget* makeSwatch();

}  // namespace zenfa::test
