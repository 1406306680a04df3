#pragma once

#include "engine/graph/KivOperation2.h"

#include <memory>
#include <typeindex>
#include <typeinfo>

// An operation class as a value: what a class lookup answers. It makes new
// operations of the class and tells whether an operation is of exactly that class.
class KivOperationClassRef {
public:
    using Factory = std::shared_ptr<KivOperation2> (*)();

    template <class Operation>
    static KivOperationClassRef of() {
        return KivOperationClassRef(typeid(Operation),
                                    [] { return std::shared_ptr<KivOperation2>(Operation::createOperation()); });
    }

    std::shared_ptr<KivOperation2> createOperation() const { return factory_(); }
    bool isClassOf(const KivOperation2& operation) const { return std::type_index(typeid(operation)) == type_; }
    bool isClassOf(const std::shared_ptr<KivOperation2>& operation) const { return operation && isClassOf(*operation); }

    friend bool operator==(const KivOperationClassRef& a, const KivOperationClassRef& b) { return a.type_ == b.type_; }

private:
    KivOperationClassRef(const std::type_info& type, Factory factory) : type_(type), factory_(factory) {}

    std::type_index type_;
    Factory factory_;
};
