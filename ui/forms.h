#pragma once

// The two forms, generated from translatorui.ui and dialog.ui: Ui_translatorUI and Ui_Dialog.
#include "ui_dialog.h"
#include "ui_translatorui.h"
