// The script class of the app's language, which picks font families, letter
// spacing, slant and the minimum line height of every text style.
#pragma once

#include <QString>

namespace zenfa {

enum class TypeScript {
    other,       // Latin, Cyrillic, Greek and the rest
    joined,      // Arabic and Persian: no tracking, no italics
    devanagari,  // Hindi: taller lines, no tracking, no italics
    vietnamese,
};

// Language code (with or without region, "-" or "_"; deprecated codes such as
// "iw" normalised) to its script class.
TypeScript scriptOfLanguage(const QString& code);

// The app's language as the localisation layer last set it ("en" at start).
void setAppLanguage(const QString& code);
QString appLanguage();
TypeScript currentScript();

}  // namespace zenfa
