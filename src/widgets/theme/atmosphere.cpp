// Atmosphere colours and the scope.
#include "widgets/theme/atmosphere.h"

#include "widgets/theme/vesk_colors.h"

namespace zenfa {
namespace {
std::function<QString(std::string_view)> gLabelLookup;
}

QColor atmoAccent(Atmo atmo) {
    switch (atmo) {
    case Atmo::ember: return VeskColors::amber();
    case Atmo::dusk: return VeskColors::violet();
    case Atmo::moss: return VeskColors::green();
    case Atmo::rose: return VeskColors::rose();
    case Atmo::dots:
    case Atmo::grid:
    case Atmo::waves: return VeskColors::text2();
    case Atmo::none: return VeskColors::surface();
    default: break;
    }
    return QColor::fromRgba(moodOf(atmo)->tone);
}

QString atmoLabel(Atmo atmo) {
    if (gLabelLookup) {
        const QString label = gLabelLookup(atmoLabelKey(atmo));
        if (!label.isEmpty()) return label;
    }
    const std::string_view english = atmoEnglishLabel(atmo);
    return QString::fromUtf8(english.data(), qsizetype(english.size()));
}

void setAtmoLabelLookup(std::function<QString(std::string_view)> lookup) { gLabelLookup = std::move(lookup); }

AtmoScope::AtmoScope(QWidget* page, std::optional<Atmo> atmo, bool photo)
    : QObject(page), atmo_(atmo), photo_(photo) {
    setObjectName(QStringLiteral("AtmoScope"));
}

void AtmoScope::set(std::optional<Atmo> atmo, bool photo) {
    if (atmo == atmo_ && photo == photo_) return;
    atmo_ = atmo;
    photo_ = photo;
    emit changed();
}

AtmoScope* AtmoScope::nearest(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        if (auto* scope = w->findChild<AtmoScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
    }
    return nullptr;
}

std::optional<Atmo> AtmoScope::of(const QWidget* view) {
    AtmoScope* scope = nearest(view);
    return scope ? scope->atmo() : std::nullopt;
}

bool AtmoScope::photoOf(const QWidget* view) {
    AtmoScope* scope = nearest(view);
    return scope && scope->photo();
}

QColor atmoBubbleIn(const QWidget* view, std::optional<QColor> base) {
    const QColor from = base.value_or(VeskColors::bubbleIn());
    const std::optional<Atmo> atmo = AtmoScope::of(view);
    if (!atmo) return from;
    const std::optional<AtmoMood> mood = moodOf(*atmo);
    if (!mood) return from;
    return QColor::fromRgba(blendArgb(from.rgba(), mood->tone, mood->bubbleMix));
}

}  // namespace zenfa
