// The catalogue's tables joined.
#include <algorithm>
#include <array>
#include <vector>

#include "catalogue/rows.h"

namespace whichmodel {

namespace {

const std::vector<FamilyRow>& joined() {
    static const std::vector<FamilyRow> all = [] {
        std::vector<FamilyRow> rows;
        for (const auto group :
             {rows::stableDiffusion(), rows::flux(), rows::otherImage(), rows::video()}) {
            rows.insert(rows.end(), group.begin(), group.end());
        }
        return rows;
    }();
    return all;
}

const std::vector<ComponentRow>& joinedComponents() {
    static const std::vector<ComponentRow> all = [] {
        std::vector<ComponentRow> rows;
        for (const auto group : {rows::vaes(), rows::textEncoders()}) {
            rows.insert(rows.end(), group.begin(), group.end());
        }
        return rows;
    }();
    return all;
}

}  // namespace

std::span<const FamilyRow> familyRows() { return joined(); }

std::span<const ComponentRow> componentRows() { return joinedComponents(); }

std::span<const AdapterRow> adapterRows() { return rows::adapters(); }

const FamilyRow* findFamilyRow(std::string_view id) {
    const auto& rows = joined();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const FamilyRow& r) { return r.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

const ComponentRow* findComponentRow(std::string_view id) {
    const auto& rows = joinedComponents();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const ComponentRow& c) { return c.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

std::vector<const FamilyRow*> familiesUsing(std::string_view componentId) {
    std::vector<const FamilyRow*> users;
    for (const FamilyRow& family : joined()) {
        if (std::any_of(family.companions.begin(), family.companions.end(),
                        [&](const CompanionRow& c) { return c.component == componentId; })) {
            users.push_back(&family);
        }
    }
    return users;
}

}  // namespace whichmodel
