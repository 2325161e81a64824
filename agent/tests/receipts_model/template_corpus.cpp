#include "template_corpus.h"

namespace {

const char *kPayloads[] = {
    R"({"name": "Ali Reza", "persian": "چای سبز", "x": 6, "flag": true, "nothing": null, "price": 12.5, "qty": 3,
        "items": [{"name": "چای", "qty": 2, "price": 15000.5}, {"name": "کیک", "qty": 1, "price": 42000},
                  {"name": "Tea <b>", "qty": 4, "price": 0.1}],
        "order": {"customer": {"name": "Sara \"Q\"", "phone": "0912"}, "id": 104, "paid": false, "tags": ["a", "b"]},
        "special": "<a&'\">", "emoji": "a😀"})",
    R"({"x": 2, "name": "", "items": [], "order": {}})",
    R"({})",
};

const char *kTemplates[] = {
    "Hello {{ name }}!",
    "{{ missing }}|{{ missing is defined }}|{{ nothing }}",
    "{{ missing.attr }}",
    "{{ order.customer.name }} {{ order.customer['phone'] }} {{ order['id'] }}",
    "{{ items|length }} {{ items[0].name }} {{ items[-1].qty }}",
    "{{ items[5] }}|{{ items[5].name }}",
    "{% for it in items %}{{ loop.index }}. {{ it.name }} x{{ it.qty }}{% if not loop.last %}, {% endif %}{% endfor %}",
    "{% for x in [1,2,3] -%}\n  {{ x }}\n{%- endfor %}",
    "{{ 7 / 2 }} {{ 7 // 2 }} {{ -7 // 2 }} {{ 7 % 3 }} {{ -7 % 3 }} {{ 2 ** 10 }} {{ 1.5 * 2 }} {{ 2 ** -1 }}",
    "{{ price * qty }} {{ (price * qty)|round }} {{ qty * 2 }}",
    "{{ 0.1 + 0.2 }} {{ 1e20 }} {{ 1e16 }} {{ 1e15 }} {{ 0.0001 }} {{ 0.00001 }} {{ 123456789.125 }} {{ -2.50 }}",
    "{{ none }} {{ true }} {{ false }} {{ [1, 'a', none, true] }} {{ {'a': [2.5], 'b': 1} }}",
    "{{ name|upper }} {{ name|lower }} {{ name|title }} {{ name|capitalize }}",
    "{{ '  x  '|trim }}|{{ 'a-b-c'|replace('-', '+') }}|{{ 'abc'|reverse }}|{{ 'چای'|reverse }}|{{ [1, 2]|reverse|list "
    "}}",
    "{{ items|map(attribute='name')|join(', ') }}",
    "{{ items|sum(attribute='qty') }} {{ [1, 2.5]|sum }}",
    "{{ missing|default('dflt') }} {{ ''|default('x', true) }} {{ ''|default('x') }} {{ nothing|default('n') }}",
    "{% set total = 0 %}{% for it in items %}{% set total = total + it.qty %}{% endfor %}{{ total }}",
    "{% set ns = namespace(t=0) %}{% for it in items %}{% set ns.t = ns.t + it.qty * it.price %}{% endfor %}{{ ns.t }}",
    "{% if x > 5 %}big{% elif x > 2 %}mid{% else %}small{% endif %}",
    "{{ 'yes' if flag else 'no' }}{{ 'only' if flag }}",
    "{% for k, v in order.items() %}{{ k }}={{ v }};{% endfor %}",
    "{% for k in order %}{{ k }},{% endfor %}{{ order.keys()|list }}",
    "{{ items|first }} / {{ items|last }}",
    "{{ order|tojson }} {{ persian|tojson }} {{ special|tojson }} {{ emoji|tojson }}",
    "{{ 'a' ~ 1 ~ none ~ missing ~ 2.0 }}",
    "{{ x is even }} {{ x is odd }} {{ x is divisibleby 3 }} {{ x is divisibleby(5) }}",
    "{{ name is string }} {{ x is number }} {{ items is sequence }} {{ order is mapping }} {{ missing is undefined }} "
    "{{ nothing is none }} {{ x is not none }}",
    "{{ 'li' in name }} {{ 2 in [1,2] }} {{ 'id' not in order }} {{ 'x' in missing }}",
    "{{ items|sort(attribute='qty')|map(attribute='name')|list }}",
    "{{ [3,1,2]|sort }} {{ [3,1,2]|sort(reverse=true) }} {{ ['b','A','a']|sort }} {{ [1,2,2,3]|unique|list }}",
    "{{ '%s' }} {{ \"q'uote\" }} {{ 'tab\\there' }}",
    "{# comment #}a{#- trimmed -#}   b",
    "{% raw %}{{ not rendered }}{% endraw %}",
    "{{ '12'|int + 1 }} {{ '3.7'|float }} {{ 'x'|int }} {{ 3.9|int }} {{ '  42 '|int }} {{ '3.7'|int }} {{ true|int }}",
    "{{ 2.5|round }} {{ 3.5|round }} {{ 2.675|round(2) }} {{ 7|round }} {{ 1.234|round(1, 'floor') }} "
    "{{ 1.231|round(1, 'ceil') }}",
    "{{ name[0] }}{{ name[-1] }}{{ persian[1] }}",
    "{% if %}x{% endif %}",
    "{{ 1 + }}",
    "{% for x in %}{% endfor %}",
    "{% endif %}",
    "{{ 'a' + 1 }}",
    "{{ 1 / 0 }}",
    "{% for x in 5 %}{% endfor %}",
    "{{ x|nosuchfilter }}",
    "{% nosuch %}",
    "{{ x is nosuchtest }}",
    "{% if x %}unclosed",
    "[\n{% for it in items %}\n  {\"Text\": {\"text\": \"{{ it.name }} × {{ it.qty }}\", \"font_size\": 14}}"
    "{{ \",\" if not loop.last }}\n{% endfor %}\n]\n",
    "{{ items|length > 2 and 'many' or 'few' }}",
    "{{ -x }} {{ +x }} {{ -1|abs }} {{ (-3)|abs }} {{ -price|abs }}",
    "{{ 1 < x < 100 }} {{ 1 < x > 100 }}",
    "{{ dict(a=1, b='x') }} {{ range(3)|list }} {{ range(1, 10, 3)|list }} {{ range(5, 0, -2)|list }}",
    "{% for it in items if it.qty > 1 %}{{ it.name }}{{ loop.length }}{% else %}none{% endfor %}",
    "{{ loop }}{% for x in 'ab' %}{{ loop.index0 }}{{ loop.revindex }}{{ loop.first }}{{ loop.last }}{{ loop.length }}"
    "{% endfor %}",
    "{{ name.upper() }} {{ ' a b '.split() }} {{ 'a,b'.split(',') }} {{ name.startswith('A') }} "
    "{{ 'x-y'.replace('-', '') }} {{ '  s '.strip() }}",
    "{{ 10000|string|length }} {{ persian|length }} {{ order|length }}",
    "{% set greeting %}Hi {{ name }}{% endset %}{{ greeting }}!",
    "a  {{- ' b ' -}}  c",
    "{%- if true %}  x  {% endif -%}   \n",
    "{% for a in [1,2] %}{% for b in [3,4] %}{{ a*b }} {% endfor %}{{ loop.index }}|{% endfor %}",
    "{{ 'ab' * 3 }} {{ [1] * 2 }} {{ true + 1 }}",
    "{{ 5 // 0 }}",
    "{{ 1 == 1.0 }} {{ 'a' == 'a' }} {{ [1,2] == [1,2] }} {{ none == none }} {{ missing == none }} {{ 1 != 2 }}",
    "{% for k, v in order|dictsort %}{{ k }}:{{ v }} {% endfor %}",
    "{{ items|dictsort }}",
    "{{ items|max(attribute='qty') }} {{ [1,5,3]|max }} {{ [1,5,3]|min }} {{ ['b','C','a']|max }}",
    "{{ special|e }} {{ special|escape|length }}",
    "{{ price|float }} {{ qty|string ~ '/' ~ price }} {{ persian ~ ' ' ~ x }}",
    "{% set a, b = [1, 2] %}{{ b }}{{ a }}",
    "{{ order.items is defined }} {{ order.nope is defined }}",
    "{{ order.tags|join('|') }} {{ order.tags|list|length }} {% for k, v in order.customer|items %}{{ k }}{{ v }}{% "
    "endfor %}",
    "{{ [] }} {{ {} }} {{ [[1], {'k': []}] }} {{ (1, 2)|length }}",
    "{{ name\n}}line\n{{ x }}\n\n",
    "{{ items[0]['name'] }} {{ items.0.name }}",
    "{{ 'a' 'b' }} {{ \"\\u0041\" }}",
    "{% if name %}{{ name|length }}{% endif %}{% if not items %}empty{% endif %}",
    "{{ 3 > 2 and 2 > 1 }} {{ 0 or '' or 'last' }} {{ 1 and 0 }} {{ not 0 }}",
};

} // namespace

std::vector<Case> corpus() {
    std::vector<Case> cases;
    for (const char *t : kTemplates)
        for (const char *p : kPayloads)
            cases.push_back({t, p});
    return cases;
}
