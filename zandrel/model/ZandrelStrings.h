#pragma once
// Numbers of the folder compare program's texts in the suite's string table
// (Common/text/StringTable.h), for the model and the views alike.
#include "Common/text/StringTable.h"

enum ZandrelStringId : int {
    IDS_SELECT_FIRST_FOLDER = 129,
    IDS_SELECT_SECOND_FOLDER = 130,
    IDS_READING_FOLDERS = 185,
    IDS_SETTING_GUI_ATTRIBUTES = 254,
    IDS_TOLVERY_MISSING = 347,
    IDS_TOLVERY_EMPTY = 348,
    IDS_TABRITH_MISSING = 349,
    IDS_TABRITH_EMPTY = 350,
    IDS_HEADER_FILENAME = 9024,
    IDS_HEADER_VERSION = 9025,
    IDS_HEADER_TIMESTAMP = 9026,
    IDS_HEADER_SIZE = 9027,
};
