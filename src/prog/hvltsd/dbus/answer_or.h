// The body of a bus method: whatever escapes is logged and the caller gets
// the method's neutral or failure answer, so no fault of ours becomes an
// error reply or reaches the binding's loop (it catches only its own errors).
#pragma once

#include <exception>
#include <utility>

#include "hvapi/api_result.h"
#include "sys/log.h"
#include "sys/nerror.h"

template <class Result, class Body>
Result answer_or(Result neutral, const char* service, const char* member, Body&& body) {
    try {
        return body();
    } catch (const NError& error) {
        HV_LOG(LOG_LEVEL_ERROR, "%s.%s failed: %d", service, member, error.Code());
    } catch (const std::exception& error) {
        HV_LOG(LOG_LEVEL_ERROR, "%s.%s failed: %s", service, member, error.what());
    } catch (...) {
        HV_LOG(LOG_LEVEL_ERROR, "%s.%s failed", service, member);
    }
    return neutral;
}

// A method of the station or system API: a fault answers kApiFailed.
template <class Body>
ApiResult api_answer(const char* service, const char* member, Body&& body) {
    return answer_or(kApiFailed, service, member, std::forward<Body>(body));
}
