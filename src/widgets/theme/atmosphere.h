// What a chat's atmosphere lends to the views of a conversation page: its
// accent, the tint of incoming bubbles, and the scope that hands the
// atmosphere and the photo flag down to the page's views.
#pragma once

#include <optional>

#include <QColor>
#include <QObject>
#include <QString>
#include <QWidget>

#include "core/theme/atmo.h"

namespace zenfa {

// ember the accent, dusk violet, moss green, rose rose, patterns text2,
// none surface, a mood its tone.
QColor atmoAccent(Atmo atmo);

// The label shown for an atmosphere. Until a localisation lookup is installed
// it is the English label.
QString atmoLabel(Atmo atmo);
void setAtmoLabelLookup(std::function<QString(std::string_view key)> lookup);

// The scope around a conversation page. Views below it read it through of()
// and photoOf() and rebuild on changed().
class AtmoScope : public QObject {
    Q_OBJECT
public:
    // Made as a child of `page`; found by every view inside it.
    AtmoScope(QWidget* page, std::optional<Atmo> atmo, bool photo);

    std::optional<Atmo> atmo() const { return atmo_; }
    bool photo() const { return photo_; }
    void set(std::optional<Atmo> atmo, bool photo);

    static AtmoScope* nearest(const QWidget* view);
    static std::optional<Atmo> of(const QWidget* view);
    static bool photoOf(const QWidget* view);

signals:
    void changed();

private:
    std::optional<Atmo> atmo_;
    bool photo_;
};

// The fill of an incoming bubble: `base` (the palette's bubbleIn unless given)
// leaning towards the scope's mood tone by its bubble mix.
QColor atmoBubbleIn(const QWidget* view, std::optional<QColor> base = std::nullopt);

}  // namespace zenfa
