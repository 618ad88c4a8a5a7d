/*
 * Fills the name-to-entry hash and looks entries up; find points into that hash, so a later add
 * may invalidate its result.
 */
#include "actions/action_registry.h"

ActionRegistry::ActionRegistry(std::initializer_list<Module> modules)
{
    for (const Module& m : modules)
        add(m.name, m.entry);
}

const ActionEntry* ActionRegistry::find(const QString& name) const
{
    const auto it = entries_.constFind(name);
    return it == entries_.constEnd() ? nullptr : &it.value();
}
