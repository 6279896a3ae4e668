#include "validate/Checker.h"

void Checker::checkDocument([[maybe_unused]] const JSONValue& document)
{
    // The document's own checks hook in here, in their fixed order: the top level, the
    // declaration passes, the section checks, the cross-checks, the platform checks and last
    // the needed permissions. None is in place yet, so a document that passes the entry's
    // size, JSON and repeated-key checks has no findings.
}
