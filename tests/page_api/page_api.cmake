# The page API's TypeScript declarations: a page written against them must
# compile with tsc --strict, and each line it marks as wrong must be refused.
# The compiler is npm's typescript at the version that package-lock.json pins,
# installed into the build tree by the first test.

if(NOT WIN32)
  set(page_api_dir ${CMAKE_CURRENT_LIST_DIR})
  set(page_api_npm ${CMAKE_BINARY_DIR}/page-api)
  find_program(MIRODEL_NPM npm)
  if(MIRODEL_NPM)
    add_test(NAME page_api.install_compiler
             COMMAND sh -c "mkdir -p '${page_api_npm}' && cp '${page_api_dir}/package.json' '${page_api_dir}/package-lock.json' '${page_api_npm}/' && cd '${page_api_npm}' && '${MIRODEL_NPM}' ci --no-audit --no-fund")
  else()
    add_test(NAME page_api.install_compiler
             COMMAND sh -c "echo 'npm is missing: run tools/install-deps --tests' >&2; exit 1")
  endif()
  set_tests_properties(page_api.install_compiler PROPERTIES LABELS page_api FIXTURES_SETUP page_api_compiler TIMEOUT 600)

  add_test(NAME page_api.declarations
           COMMAND ${page_api_npm}/node_modules/.bin/tsc -p ${page_api_dir}/tsconfig.json)
  set_tests_properties(page_api.declarations PROPERTIES LABELS page_api FIXTURES_REQUIRED page_api_compiler TIMEOUT 120)
endif()
