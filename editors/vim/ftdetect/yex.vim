" YEX scripts, the batch language of the VYX door.
autocmd BufNewFile,BufRead *.yex,*.YEX setfiletype yex
