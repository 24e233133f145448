// The datasets a request's scope names. Without scope words a command runs in the home
// dataset; otherwise each scope word, in order, names every dataset of DATASETS (the word of
// string 3650, in the order of the dataset codes), every dataset of a DSGLOBAL group (in the
// group's order), or one dataset by its code, and the command runs once in each, the home
// dataset opened again after each.
#pragma once

#include <functional>

namespace ql::mailutil {

struct MailRequest;
struct RequestRun;
class Stream;

// ForEachScopeDataset: for each dataset "\nDataset: %s\n\n" and, once it is open, the list
// header go to `output`, then the step runs. A dataset that cannot be changed to is reported
// on `output` by the change and passed over.
void ForEachScopeDataset(RequestRun& run, const MailRequest& request, Stream& output,
                         const std::function<void()>& step);

}  // namespace ql::mailutil
