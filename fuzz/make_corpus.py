#!/usr/bin/env python3
"""Writes the small seed corpora of the text harnesses (run once; the files are kept in git): the
note page, the board's home and list pages and the response header blocks as the service
simulator serves them, the newly aired episodes file as the notice writes it, and INI files as
the program and other editors write them; and the large-picture seeds of the imaging harness
(the other imaging seeds come from imaging/make_corpus.sh)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    path = os.path.join(here, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def gbk(text):
    return text.encode("gbk")


# The note page, UTF-8, with its markup: lines are paragraphs, "&" an entity.
def note_page(fields, episodes):
    body = ""
    if fields:
        version, announcement, description = fields
        markup = lambda t: t.replace("&", "&amp;").replace("\r\n", "</p><p>")
        body += "版本=[" + markup(version) + "];</p><p>"
        body += "公告=[" + markup(announcement) + "];</p><p>"
        body += "更新说明=[" + markup(description) + "];</p><p>"
        body += "最新集数=【" + "".join("[%s]" % e for e in episodes) + "】"
    else:
        body += "这里什么也没有。"
    return ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>岚影迷 - 云笔记</title></head>'
            '<body><div class="note-content"><p>' + body + "</p></div></body></html>").encode("utf-8")


write("core/corpus_note_page", "full", note_page(
    ("1.3", "新版本发布啦\r\n欢迎 & 感谢", "修复了若干问题；新增剧场版"),
    ["774|少年的决意|12345678", "775|新的旅程|*v0000000000"]))
write("core/corpus_note_page", "empty_items", note_page(("1.2", "", ""), ["", "  ", "776|标题|87654321"]))
write("core/corpus_note_page", "no_fields", note_page(None, []))
write("core/corpus_note_page", "br_and_fullwidth", note_page(
    ("1.20000001", "第一行<br/>第二行", "　全角空格　"), ["　777|标题　|11112222　"]))

# The board's home page and list page, GBK; the list input starts with the version looked for.
home = gbk('<html><head><meta charset="gb2312"><title>岚影迷的留言板</title></head><body><h1>岚影迷</h1>'
           '<a href="http://bbs.lanyingmi.net/Ccenter.aspx?z=a1b2c3">进入留言板</a></body></html>')
write("core/corpus_board_pages", "home", b"\0" + home)


def board_list(entries):
    page = gbk('<html><head><title>留言列表</title></head><body><ul class="list">\r\n')
    for title, address in entries:
        page += gbk("<li><font>%s</font><span>岚影迷 %s 版发布</span><a href='http://bbs.lanyingmi.net/note/fd.htm?%s'"
                    " target='_blank'>下载</a></li>\r\n" % (title, title, address))
    return page + b"</ul></body></html>"


write("core/corpus_board_pages", "list", b"1.3\0" + board_list([
    ("1.2", "http://update.lanyingmi.net/release/1.2/lanyingmi.exe"),
    ("1.3", "https://update.lanyingmi.net/release/1.3/%E5%B2%9A.exe")]))
write("core/corpus_board_pages", "list_upper_case", b"1.3\0" + board_list([("1.3", "HTTP://Host:8080/a?b=c")]).upper())

# The newly aired episodes file as the notice writes it, and as an editor may leave it.
write("core/corpus_newly_aired", "two_lines", gbk("774|少年的决意|12345678\r\n775|新的旅程|*v0000000000\r\n"))
write("core/corpus_newly_aired", "odd_lines", gbk("774|标题-带-横线|12345678|第四列\r\n\r\n775|缺一列\r\n776|t|s"))
write("core/corpus_newly_aired", "number_beyond_int", b"99999999999|t|s\r\n")

# INI files: three length bytes (section, key, value), those texts, then the file.
def ini_input(section, key, value, text):
    return bytes([len(section), len(key), len(value)]) + section + key + value + text


version = gbk("版本号")
write("core/corpus_ini_file", "program", ini_input(version, version, b"1.3", gbk("[版本号]\r\n版本号=1.2\r\n")))
write("core/corpus_ini_file", "other_editor", ini_input(
    version, version, b"1.2", gbk("; 注释\n[其他]\nkey = value\n\n[版本号]\n  版本号 = 1.5  \n[末尾]\r\n")))
write("core/corpus_ini_file", "new_section", ini_input(b"s", b"k", b"v", b"[a]\r\nx=1"))
write("core/corpus_ini_file", "through_a_file", bytes([0x80 | 1, 1, 1]) + b"skv" + b"[s]\r\nk=old\r\n")

# Response header blocks: the caller's cookies, a NUL, the block.
write("net/corpus_response_headers", "board_visit", b"\0" + (
    b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\n"
    b"Set-Cookie: ASP.NET_SessionId=abcdefghijklmnopqrstuvwx; path=/; HttpOnly\r\n"
    b"Set-Cookie: lyb_z=a1b2c3; path=/\r\nContent-Length: 120\r\n\r\n"))
write("net/corpus_response_headers", "merge", b"a=1; b=2\0" + (
    b"HTTP/1.1 302 Found\r\nLocation:  http://bbs.lanyingmi.net/x \r\nSet-Cookie: b=3; path=/\r\n"
    b"Set-Cookie: c=4; path=/\r\nSet-Cookie: a=deleted; path=/\r\n\r\n"))
write("net/corpus_response_headers", "blanks", "a = 1;b=2;　c　=3\0".encode("gbk") + (
    b"HTTP/1.1 200 OK\r\nset-cookie: x=1\r\nSet-Cookie:y=2\r\nSet-Cookie: \xa1\xa1z=3\xa1\xa1\r\n\r\n"))

# Large pictures: a control byte, width and height (24 bits each), the pattern.
def large(control, width, height, pattern):
    return bytes([control]) + struct.pack("<I", width)[:3] + struct.pack("<I", height)[:3] + pattern


write("imaging/corpus_large", "sheet_bmp_to_bmp", large(0x00, 1600, 900, b"\x01\x10\x20\x30\x40"))
write("imaging/corpus_large", "wide_png_to_gif", large(0x12, 70000, 2, b"\x02\x80\x40"))
write("imaging/corpus_large", "tall_png_rgba_to_png", large(0x1C, 3, 1 << 20, b"\x03\x00\xff\x80"))
write("imaging/corpus_large", "gif_to_bmp", large(0x20, 2000, 2000, b"\x00\x01\x02\x03\x04\x05"))
write("imaging/corpus_large", "jpeg_to_jpeg", large(0x31, 4096, 1024, b"\x00"))
write("imaging/corpus_large", "cut_bmp_to_png", large(0x44, 2048, 2048, b"\x01\x02\x03"))
