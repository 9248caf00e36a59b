// The error page: plain words in the user's language, the engine's reason in
// small print, Retry, and the countdown to the automatic retry.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "recovery.h"

namespace shell::recovery {

namespace {

struct Texts {
    std::string_view heading;
    std::string_view advice;
};

Texts texts_for(Problem problem, Language language) {
    const bool ja = language == Language::Japanese;
    switch (problem) {
        case Problem::NoConnection:
            return ja ? Texts{"サービスに接続できません。",
                              "ネットワークの接続を確認してください。接続できるまで自動的に再試行します。"}
                      : Texts{"The service cannot be reached.",
                              "Check the network connection. The connection is tried again until it works."};
        case Problem::NameResolution:
            return ja ? Texts{"サービスのアドレスが見つかりません。",
                              "ネットワークの接続を確認してください。自動的に再試行します。"}
                      : Texts{"The service's address cannot be found.",
                              "Check the network connection. The connection is tried again automatically."};
        case Problem::Tls:
            return ja ? Texts{"サービスの身元を確認できないため、接続しませんでした。",
                              "安全な接続が確認できるまで、ページは表示されません。自動的に再試行します。"}
                      : Texts{"The service's identity could not be verified, so no connection was made.",
                              "The page is shown only over a verified secure connection. The connection is "
                              "tried "
                              "again automatically."};
        case Problem::Timeout:
            return ja ? Texts{"サービスから時間内に応答がありませんでした。", "自動的に再試行します。"}
                      : Texts{"The service did not answer in time.",
                              "The connection is tried again automatically."};
        case Problem::ServerError:
            return ja ? Texts{"サービスは現在応答できない状態です。",
                              "しばらくしてから自動的に再試行します。"}
                      : Texts{"The service cannot answer right now.",
                              "The page is loaded again automatically."};
        case Problem::WebProcess:
            return ja ? Texts{"ページが動作を停止しました。",
                              "「再試行」を押すと、ページをもう一度読み込みます。"}
                      : Texts{"The page stopped working.", "Press Retry to load the page again."};
        case Problem::NotFound:
            return ja ? Texts{"このアドレスには何もありません。",
                              "このアドレスはアプリケーション内部用です。"}
                      : Texts{"There is nothing at this address.",
                              "The address is reserved for the application itself."};
    }
    return {};
}

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A JavaScript string literal that cannot end the script element.
std::string script_string(std::string_view text) {
    std::string json =
        nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    for (char c : json) {
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string error_page_html(const ErrorPage& page, Language language, std::string_view product_name) {
    const bool ja = language == Language::Japanese;
    const Texts texts = texts_for(page.problem, language);
    std::string html;
    html += "<!DOCTYPE html>\n<html lang=\"";
    html += ja ? "ja" : "en";
    html +=
        "\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">"
        "<title>";
    html += escape_html(product_name);
    html +=
        "</title><style>"
        "body{font-family:sans-serif;background:#f6f6f4;color:#222;margin:0;display:flex;"
        "align-items:center;justify-content:center;height:100vh}"
        "main{max-width:36em;padding:2em}h1{font-size:1.1em;color:#555;margin:0 0 1em}"
        "h2{font-size:1.5em;margin:0 0 .5em}p{line-height:1.5}"
        "small{color:#777;display:block;margin-top:2em;word-break:break-all}"
        "button{font-size:1em;padding:.5em 1.5em;margin-top:1em}"
        "</style></head><body><main>";
    html += "<h1>" + escape_html(product_name) + "</h1>";
    html += "<h2 id=\"problem\">" + escape_html(texts.heading) + "</h2>";
    html += "<p>" + escape_html(texts.advice) + "</p>";
    if (!page.retry_address.empty()) {
        html += "<button id=\"retry\" type=\"button\">";
        html += ja ? "再試行" : "Retry";
        html += "</button>";
    }
    if (page.retry_in) html += "<p id=\"countdown\"></p>";
    if (!page.detail.empty()) html += "<small id=\"detail\">" + escape_html(page.detail) + "</small>";
    html += "</main>";
    if (!page.retry_address.empty()) {
        html += "<script>(function(){'use strict';var address=";
        html += script_string(page.retry_address);
        html +=
            ";document.getElementById('retry').addEventListener('click',function(){location.replace(address);"
            "});";
        if (page.retry_in) {
            html += "var left=" + std::to_string(*page.retry_in) +
                    ";var shown=document.getElementById('countdown');";
            html += ja ? "function show(){shown.textContent=left+' 秒後に再試行します';}"
                       : "function show(){shown.textContent='Retrying in '+left+' s';}";
            html +=
                "show();var "
                "timer=setInterval(function(){if(left>1){left--;show();}else{clearInterval(timer);}},1000);";
        }
        html += "})();</script>";
    }
    html += "</body></html>\n";
    return html;
}

}  // namespace shell::recovery
