// Script class of the app's language.
#include "core/theme/type_script.h"

#include <QLocale>

namespace zenfa {
namespace {
QString gLanguage = QStringLiteral("en");
TypeScript gScript = TypeScript::other;
}  // namespace

TypeScript scriptOfLanguage(const QString& code) {
    // QLocale folds deprecated codes ("iw" reads as Hebrew) and any region.
    QString head = code.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (head.isEmpty()) return TypeScript::other;
    QLocale::Language language = QLocale::codeToLanguage(head);
    switch (language) {
    case QLocale::Arabic:
    case QLocale::Persian: return TypeScript::joined;
    case QLocale::Hindi: return TypeScript::devanagari;
    case QLocale::Vietnamese: return TypeScript::vietnamese;
    default: return TypeScript::other;
    }
}

void setAppLanguage(const QString& code) {
    gLanguage = code;
    gScript = scriptOfLanguage(code);
}

QString appLanguage() { return gLanguage; }
TypeScript currentScript() { return gScript; }

}  // namespace zenfa
