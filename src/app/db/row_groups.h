// The row groups that VeskDb is made of, in one place: to add a group,
// include its header and add it to the base list of VeskDbRows.
#pragma once

#include "app/db/db_access.h"

namespace zenfa {

class VeskDbRows : protected virtual DbAccess {};

}  // namespace zenfa
