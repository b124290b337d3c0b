// Row anchors of the lists that lay out only the rows near the view: a
// registry of the rows laid out now, each under a row key, and two
// operations on it. `holdRowsInView` keeps the row the user looks at at the
// same place on screen while rows elsewhere are inserted, removed or change
// height; `landOnRow` scrolls, one jump per frame, until a chosen row stands
// centred, finding it first when it is not laid out.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zenfa::kit {

// What the anchors need of a scrolled list. Offsets grow away from the
// list's leading edge (the top of a plain list, the bottom of a reversed one).
class AnchorScroll {
public:
    virtual ~AnchorScroll() = default;
    // The lists this scroll drives; holds and landings need exactly one.
    virtual int positions() const = 0;
    // The scroll range is known (the list has been laid out).
    virtual bool extentsKnown() const { return true; }
    virtual double offset() const = 0;
    virtual double minExtent() const = 0;
    virtual double maxExtent() const = 0;
    virtual double viewportExtent() const = 0;
    // The offset that shows the row with the point at `alignment` of its
    // length (0 its leading edge, 0.5 its centre) at the same point of the
    // viewport; none when the row is not laid out.
    virtual std::optional<double> offsetOf(const std::string& key, double alignment) const = 0;
    // Sets the offset as a correction: a running fling goes on from there, a drag is not broken.
    virtual void shiftTo(double offset) = 0;
    // Jumps there at once, without animation.
    virtual void jumpTo(double offset) = 0;
    // The user drags or flings the list now.
    virtual bool userScrolling() const = 0;
};

// The rows laid out now, in registration order. A key registered again keeps
// its place; a key removed and registered again goes to the end.
class RowAnchors {
public:
    void add(const std::string& key, const void* owner);
    // Removes the key only while it still belongs to `owner`.
    void remove(const std::string& key, const void* owner);
    std::vector<std::string> built() const;
    const void* contextOf(const std::string& key) const;
    bool empty() const { return order_.empty(); }

private:
    std::list<std::string> order_;
    std::map<std::string, std::pair<const void*, std::list<std::string>::iterator>> rows_;
};

// One row's registration, kept while the row is laid out.
class RowAnchor {
public:
    RowAnchor(RowAnchors& anchors, std::string id);
    ~RowAnchor();
    RowAnchor(const RowAnchor&) = delete;
    RowAnchor& operator=(const RowAnchor&) = delete;
    // The row was given another key or registry (or the same again: it takes its key back).
    void reset(RowAnchors& anchors, std::string id);
    const std::string& id() const { return id_; }

private:
    RowAnchors* anchors_;
    std::string id_;
};

// The offset a row's leading edge would need to stand at the viewport's
// leading edge; none when the row is not registered or not laid out.
std::optional<double> anchorOffsetOf(const RowAnchors& anchors, const AnchorScroll& scroll, const std::string& id);

// Call right before the change that moves rows: after the next frame the
// row nearest the leading edge is put back where it was (a move under half a
// pixel is left alone; the offset stays within the scroll range).
void holdRowsInView(std::function<bool()> alive, const RowAnchors& anchors, AnchorScroll& scroll);

struct LandingArgs {
    std::function<bool()> alive;
    const RowAnchors* anchors = nullptr;
    AnchorScroll* scroll = nullptr;
    std::function<void(bool landed)> done;  // at most once
    std::string id;
    // A row key's place in the list, growing towards smaller offsets; none when not in the list.
    std::function<std::optional<int>(const std::string& key)> indexOf;
    // An estimated offset of the target.
    std::function<double()> guess;
};
inline constexpr int kLandingSteps = 90;
inline constexpr int kLandingFarRows = 60;
inline constexpr int kLandingSettled = 6;
// Returns at once; one step runs after each following frame.
void landOnRow(LandingArgs args);

}  // namespace zenfa::kit
