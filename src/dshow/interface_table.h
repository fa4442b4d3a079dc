#pragma once
// The faces a COM object answers QueryInterface with, as a table in the order they are asked
// after: each entry an IID and the cast that reaches the face from the object.

#include <cstddef>

#include "dshow_base/dshow_platform.h"

namespace halvec {

template <class Owner>
struct InterfaceEntry {
    const IID& iid;
    IUnknown* (*face)(Owner& owner);
};

// The cast of one entry: the owner as its Face base, which is an IUnknown.
template <class Face, class Owner>
IUnknown* FaceOf(Owner& owner)
{
    return static_cast<Face*>(&owner);
}

// The face of the first entry that names iid, the tables read in turn, or null when none has it
// (the owner's base class answers then). No reference is taken: GetInterface takes it through the
// face.
template <class Owner, std::size_t... N>
IUnknown* FindInterface(Owner& owner, REFIID iid, const InterfaceEntry<Owner> (&... tables)[N])
{
    IUnknown* face = nullptr;
    auto find = [&](const auto& table) {
        for (const InterfaceEntry<Owner>& entry : table) {
            if (IsEqualIID(iid, entry.iid)) {
                face = entry.face(owner);
                return true;
            }
        }
        return false;
    };
    (find(tables) || ...);
    return face;
}

}  // namespace halvec
