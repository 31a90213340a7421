#pragma once
// The program's thin layer over gtkmm: what the two windows need of their
// toolkit, operation by operation, and nothing else. The windows build their
// layouts from gtkmm widgets directly; everything with a rule of its own
// (text boxes, check groups, date pickers, hour boxes, the dialogs, the modal
// show and the report of an unhandled error) lives here, a header each.

#include "ui/application.h"
#include "ui/check_group.h"
#include "ui/dialogs.h"
#include "ui/memo.h"
#include "ui/pickers.h"
