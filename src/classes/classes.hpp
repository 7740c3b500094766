#pragma once
// The type objects of the six Python classes.

#include "binding/python.hpp"

namespace qv::classes {

// Opens the example in each class docstring. The methods carry only their signatures, so this
// is where someone reading help() in a notebook learns where the rest is written down.
#define QV_DOC_WHERE_DESCRIBED                                                                 \
    "# Units, arguments, results and failures of every method are described in the type\n"    \
    "# stubs (quorvanel-stubs/__init__.pyi, shown by editors) and in the README.\n"

PyTypeObject* make_pc_saft_pure();
PyTypeObject* make_pc_saft_gly_pure();
PyTypeObject* make_pc_saft_ygl_pure();
PyTypeObject* make_pc_saft_mix2();
PyTypeObject* make_pc_saft_gly_mix2();
PyTypeObject* make_s_pc_saft_mix2();

}  // namespace qv::classes
