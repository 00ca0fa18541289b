# Copies share/dados into build/share/dados; the database is made from its schema.
set(KV_DADOS_BUILD ${CMAKE_BINARY_DIR}/share/dados)
file(GLOB KV_DADOS_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/share/dados/*)
set(KV_DADOS_OUTPUTS)
foreach(f ${KV_DADOS_FILES})
  get_filename_component(n ${f} NAME)
  # The database is made from the schema; a stray copy in the sources is not used.
  if(n STREQUAL "schema.sql" OR n STREQUAL "KV4620.sqlite")
    continue()
  endif()
  add_custom_command(OUTPUT ${KV_DADOS_BUILD}/${n}
    COMMAND ${CMAKE_COMMAND} -E copy ${f} ${KV_DADOS_BUILD}/${n}
    DEPENDS ${f})
  list(APPEND KV_DADOS_OUTPUTS ${KV_DADOS_BUILD}/${n})
endforeach()
if(EXISTS ${CMAKE_SOURCE_DIR}/share/dados/schema.sql)
  add_custom_command(OUTPUT ${KV_DADOS_BUILD}/KV4620.sqlite
    COMMAND ${CMAKE_COMMAND} -DSCHEMA=${CMAKE_SOURCE_DIR}/share/dados/schema.sql
            -DMAKINA=${CMAKE_SOURCE_DIR}/share/dados/KV4620makina.txt
            -DOUT=${KV_DADOS_BUILD}/KV4620.sqlite
            -P ${CMAKE_SOURCE_DIR}/cmake/cria_banco.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/share/dados/schema.sql ${CMAKE_SOURCE_DIR}/share/dados/KV4620makina.txt
            ${CMAKE_SOURCE_DIR}/cmake/cria_banco.cmake)
  list(APPEND KV_DADOS_OUTPUTS ${KV_DADOS_BUILD}/KV4620.sqlite)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/share/Tada.wav)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/share/Tada.wav
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/share/Tada.wav ${CMAKE_BINARY_DIR}/share/Tada.wav
    DEPENDS ${CMAKE_SOURCE_DIR}/share/Tada.wav)
  list(APPEND KV_DADOS_OUTPUTS ${CMAKE_BINARY_DIR}/share/Tada.wav)
endif()
add_custom_target(kv_dados ALL DEPENDS ${KV_DADOS_OUTPUTS})
add_dependencies(kv4620 kv_dados)
