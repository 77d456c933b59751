#pragma once

#include "core/persistence/preferences_store.h"
#include "core/providers/provider_container.h"
#include "hosting/http/http_request.h"
#include "hosting/http/http_response.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// The token a second start sends with its show request. It is a setting so that it is not
// a constant of the program; absent, it is the built-in value both sides share.
inline constexpr char kShowTokenKey[] = "show_token";
inline constexpr char kDefaultShowToken[] = "wendaro-show-window-5b1f";

QString readShowToken(const PreferencesStore& store);

// POST "/zelcor/remote/show": from a loopback address with the right token, on a desktop,
// starts showing the main window and answers 200 {} at once; else 403 {}.
QCoro::Task<HttpResponse> handleShow(HttpRequest& request, ProviderContainer& container);

} // namespace wendaro
