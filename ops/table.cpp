// The "&Operation" menu's operations, in menu order: command, text, the name
// the batch companion knows it by, function.
#include "ops.h"

const Operation operationTable[OperationCount] = {
    {40010, "&High Pass Filter", "high-pass", applyHighPassFilter},
    {40011, "&Volume Extension 25%", "volume", applyVolumeExtension},
    {40012, "&Binary Operation", "binary", applyBinaryOperation},
    {40013, "&Contrast Enchancement", "contrast", applyContrastEnhancement},
    {40014, "&Delete Small Energy", "delete-small-energy", applyDeleteSmallEnergy},
    {40015, "&Reverse", "reverse", applyReverse},
    {40016, "&Echo", "echo", applyEcho},
    {40017, "&Fade", "fade", applyFade},
};
