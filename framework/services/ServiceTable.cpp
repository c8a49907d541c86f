/*
 * Holds service declarations in discovery order and publishes the process's table of them. Lookups
 * scan the list from the front, so the first match wins. The published table is an immutable
 * snapshot: registering a module copies the current one, appends to the copy and swaps the pointer
 * under the mutex. A caller that already holds a snapshot keeps a consistent view and does not see
 * later modules.
 */
#include "framework/services/ServiceTable.h"

#include <mutex>

#include "framework/util/ReflectionUtility.h"

namespace tessary {

namespace {

struct RegisteredTable {
    std::mutex mutex;
    std::shared_ptr<const ServiceTable> table;
};

// Walks the whole module, so interface names are recorded along with class names.
void RecordNames(const ServiceTable& module) {
    for (const ServiceDeclaration& declaration : module.Declarations()) {
        ReflectionUtility::RegisterType(declaration.FullName(), module.ModuleName());
        for (const std::string& former : declaration.FormerNames())
            ReflectionUtility::AddFormerTypeName(declaration.FullName(), former);
    }
}

// The static's initialiser runs once even when threads race for the first call. The object is
// never deleted, so it stays usable while other statics are destroyed at exit.
RegisteredTable& Table() {
    static RegisteredTable* made = [] {
        auto* table = new RegisteredTable();
        ServiceTable framework = ServiceTable::Framework();
        RecordNames(framework);
        table->table = std::make_shared<const ServiceTable>(std::move(framework));
        return table;
    }();
    return *made;
}

}  // namespace

ServiceTable& ServiceTable::Add(ServiceDeclaration declaration) {
    for (ServiceDeclaration& existing : declarations_)
        if (existing.Type() == declaration.Type()) {
            // Types are compared, not names. The slot is reused, so a module that redeclares a
            // framework service keeps that service's place in discovery order.
            existing = std::move(declaration);
            return *this;
        }
    // Growing the vector can move its elements, so pointers obtained earlier from Find() or
    // FindClass() must not be used after this.
    declarations_.push_back(std::move(declaration));
    return *this;
}

ServiceTable& ServiceTable::Append(const ServiceTable& module) {
    for (const ServiceDeclaration& declaration : module.declarations_) Add(declaration);
    return *this;
}

const ServiceDeclaration* ServiceTable::Find(std::type_index type) const {
    for (const ServiceDeclaration& declaration : declarations_)
        if (declaration.Type() == type) return &declaration;
    return nullptr;
}

const ServiceDeclaration* ServiceTable::FindClass(std::string_view fullName) const {
    for (const ServiceDeclaration& declaration : declarations_)
        if (!declaration.IsInterface() && declaration.FullName() == fullName) return &declaration;
    return nullptr;
}

std::string_view ServiceTable::NameOf(std::type_index type) const {
    const ServiceDeclaration* declaration = Find(type);
    return declaration ? std::string_view(declaration->FullName()) : std::string_view();
}

bool ServiceTable::DerivesFrom(std::type_index derived, std::type_index base) const {
    if (derived == base) return true;
    // Declared bases form a small acyclic graph; a depth bound keeps a bad table finite.
    std::vector<std::type_index> pending{derived};
    for (std::size_t visited = 0; !pending.empty() && visited < 4096; ++visited) {
        const std::type_index current = pending.back();
        pending.pop_back();
        const ServiceDeclaration* declaration = Find(current);
        // An unlisted type has no known bases, so this path ends. It could still have matched as
        // `base`, because that comparison is made before a type is pushed.
        if (!declaration) continue;
        for (const std::type_index next : declaration->Bases()) {
            if (next == base) return true;
            pending.push_back(next);
        }
    }
    return false;
}

std::shared_ptr<const ServiceTable> ServiceTable::Registered() {
    RegisteredTable& registered = Table();
    std::lock_guard lock(registered.mutex);
    return registered.table;
}

void ServiceTable::RegisterModule(const ServiceTable& module) {
    RecordNames(module);
    RegisteredTable& registered = Table();
    std::lock_guard lock(registered.mutex);
    auto next = std::make_shared<ServiceTable>(*registered.table);
    next->Append(module);
    registered.table = std::move(next);
}

}  // namespace tessary
