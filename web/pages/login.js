// The login page: a token that came in the URL goes into the form, and out
// of the address bar and the history.
"use strict";
(function () {
  const token = new URLSearchParams(location.search).get("token");
  const field = document.getElementById("token");
  if (token) {
    field.value = token;
    history.replaceState(null, "", "/login");
  }
  const password = document.getElementById("password");
  if (document.documentElement.dataset.password === "yes") {
    password.required = true;
    (token ? password : field).focus();
  } else {
    field.focus();
  }
})();
