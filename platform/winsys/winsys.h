// The whole window layer in one include.
#pragma once

#include "platform/winsys/bitmap.h"
#include "platform/winsys/dialog.h"
#include "platform/winsys/file_dialog.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/help.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/module_loader.h"
#include "platform/winsys/profile.h"
#include "platform/winsys/system.h"
#include "platform/winsys/types.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
