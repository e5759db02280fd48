#include "editlib/buffer/UndoRecords.h"

int UndoActionStringId(int action)
{
    // Codes 1 to 19 in order, except that Delete (9) was added after Cut and took 8623.
    static constexpr int kIds[] = {8620, 8621, 8622, 8624, 8625, 8626, 8627, 8628, 8623, 8629,
                                   8630, 8631, 8632, 8633, 8634, 8635, 8636, 8637, 8638};
    if (action >= 1 && action <= 19)
        return kIds[action - 1];
    return 8619;
}
